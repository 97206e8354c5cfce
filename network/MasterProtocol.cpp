/*
 * Builds and checks the contents of the master-server messages and of server information.
 * presenceContent and serverInfoContent join their fields with spaces and append a SHA-1 signature
 * over those fields concatenated with the suffix. readServerInfo recomputes that signature from
 * the received fields before it reads any count. parseAddressPort reduces list entries to a single
 * numeric unicast host and a port. addressPortText gives each target one canonical text, so
 * parseServerList can drop duplicates.
 */
#include "network/MasterProtocol.h"

#include "model/GameConstants.h"
#include "network/MessageContent.h"

#include <QCryptographicHash>
#include <QSet>

namespace MasterProtocol {

QString defaultSigningSuffix()
{
    return QStringLiteral("5d1c9a07e3b24f86a0c7d2e9b1f43a68");
}

QString signature(const QString &signedText, const QString &suffix)
{
    // Hashes the UTF-8 bytes of the text with the suffix appended; toHex gives lower-case digits,
    // so readServerInfo's exact comparison rejects an upper-case copy.
    const QByteArray digest =
        QCryptographicHash::hash((signedText + suffix).toUtf8(), QCryptographicHash::Sha1);
    return QString::fromLatin1(digest.toHex());
}

namespace {

bool isPlainDecimal(QStringView text)
{
    // One to five ASCII digits with no sign or blanks: "80" and "00080" pass, while "+80" and
    // "123456" fail; the port range is checked afterwards.
    if (text.isEmpty() || text.size() > 5)
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// Only the characters of a numeric address. QHostAddress stops reading at a
// NUL and takes any text after a '%' as an IPv6 scope, which it keeps in the
// canonical text: junk, blanks included, would reach the probe addresses and
// the server list that the user sees.
bool isNumericHost(QStringView host)
{
    for (const QChar c : host) {
        const bool hexDigit = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                              (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
                              (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
        if (!hexDigit && c != QLatin1Char(':') && c != QLatin1Char('.'))
            return false;
    }
    return true;
}

// IPv4-mapped IPv6 addresses as IPv4, so one server has one text form.
QHostAddress canonicalAddress(const QHostAddress &address)
{
    bool isMapped = false;
    const quint32 ipv4 = address.toIPv4Address(&isMapped);
    if (isMapped && address.protocol() == QAbstractSocket::IPv6Protocol)
        return QHostAddress(ipv4);
    return address;
}

} // namespace

bool parseAddressPort(const QString &text, QHostAddress *address, int *port)
{
    // The last colon splits host from port, so a bare "::1:7000" reads as host ::1 and port 7000;
    // a colon at position 0, or none at all, leaves no host.
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return false;
    QStringView host = QStringView(text).left(colon);
    const QStringView portText = QStringView(text).mid(colon + 1);
    // "[::1]:7000" loses its brackets here; an unmatched bracket stays, and isNumericHost rejects
    // it.
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    if (!isNumericHost(host))
        return false;
    if (!isPlainDecimal(portText))
        return false;
    const int value = portText.toInt();
    if (value < 1 || value > 65535)
        return false;
    QHostAddress parsed;
    // Texts made only of allowed characters can still be no address, such as "::::" or the empty
    // host left by "[]:80", and are refused here.
    if (!parsed.setAddress(host.toString()))
        return false;
    // Canonical form comes first, so a mapped broadcast or "any" address is caught by the IPv4
    // tests below.
    parsed = canonicalAddress(parsed);
    // Only a single host may be a probe target: never "any", a broadcast or
    // a multicast group, which would fan one list entry out to many hosts.
    if (parsed.isNull() || parsed.isBroadcast() || parsed.isMulticast() ||
        parsed == QHostAddress(QHostAddress::AnyIPv4) ||
        parsed == QHostAddress(QHostAddress::AnyIPv6))
        return false;
    if (address)
        *address = parsed;
    if (port)
        *port = value;
    return true;
}

QString addressPortText(const QHostAddress &address, int port)
{
    return canonicalAddress(address).toString() + QLatin1Char(':') + QString::number(port);
}

QStringList parseServerList(const QString &content)
{
    QStringList entries;
    QSet<QString> seen;
    // Fields are scanned until maxServerListEntries entries are kept; skipped or repeated fields
    // don't count toward that limit.
    const QStringList fields = content.split(QLatin1Char(' '));
    for (const QString &field : fields) {
        if (entries.size() >= maxServerListEntries)
            break;
        QHostAddress address;
        int port = 0;
        if (!parseAddressPort(field, &address, &port))
            continue;
        const QString entry = addressPortText(address, port);
        if (seen.contains(entry))
            continue;
        seen.insert(entry);
        entries.append(entry);
    }
    return entries;
}

QString limitServerName(const QString &name)
{
    // Names that fit are returned as they are. Otherwise whole characters are added, a surrogate
    // pair as one piece, until the next would pass the limit: 31 ASCII bytes followed by a
    // three-byte character give just the 31 bytes.
    if (name.toUtf8().size() <= maxServerNameBytes)
        return name;
    QString result;
    int bytes = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const bool pair =
            name.at(i).isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate();
        const QString piece = name.mid(i, pair ? 2 : 1);
        const int size = int(piece.toUtf8().size());
        if (bytes + size > maxServerNameBytes)
            break;
        result += piece;
        bytes += size;
        if (pair)
            ++i;
    }
    return result;
}

namespace {

QString letter(bool value)
{
    return value ? QStringLiteral("T") : QStringLiteral("F");
}

} // namespace

QString presenceContent(int port, bool ranked, const QString &time, const QString &suffix)
{
    const QString portText = QString::number(port);
    const QString rankedText = letter(ranked);
    // The signature covers the fields concatenated without separators, in the order they are sent.
    const QString check = signature(applicationVersion + portText + rankedText + time, suffix);
    return QStringList{applicationVersion, portText, rankedText, time, check}.join(
        QLatin1Char(' '));
}

QString serverInfoContent(const ServerInfo &info, const QString &suffix)
{
    const QString name = limitServerName(info.name);
    const QString rankedText = letter(info.ranked);
    const QString playersText = QString::number(info.players);
    const QString maxText = QString::number(info.maxPlayers);
    const QString passwordText = letter(info.usePassword);
    const QString check =
        signature(info.version + rankedText + playersText + maxText + passwordText + name, suffix);
    return QStringList{info.version, rankedText, playersText, maxText, passwordText, name, check}
        .join(QLatin1Char(' '));
}

std::optional<ServerInfo> readServerInfo(const QString &content, const QString &suffix)
{
    const QStringList fields = content.split(QLatin1Char(' '));
    const qsizetype n = fields.size();
    // A name with spaces splits into further fields, so eight is only the least count: at least
    // one name field before the signature.
    if (n < 8)
        return std::nullopt;
    ServerInfo info;
    // The version fills two fields; the name those from 6 to the one before
    // the signature.
    info.version = fields.at(0) + QLatin1Char(' ') + fields.at(1);
    // With n = 10 the name is fields 6 to 8 (mid(6, 3)); with n = 8 it is field 6 alone, which may
    // be empty.
    info.name = fields.mid(6, n - 7).join(QLatin1Char(' '));
    // The raw fields are signed, so a ranked or password letter other than T must still match and
    // then reads as false.
    const QString expected = signature(info.version + fields.at(2) + fields.at(3) + fields.at(4) +
                                           fields.at(5) + info.name,
                                       suffix);
    if (fields.at(n - 1) != expected)
        return std::nullopt;
    // A server takes one to four players and never has more than it takes.
    const std::optional<int> most = MessageContent::readNumber(fields.at(4), 1, maxPlayers);
    const std::optional<int> players =
        most ? MessageContent::readNumber(fields.at(3), 0, *most) : std::nullopt;
    if (!players)
        return std::nullopt;
    info.ranked = fields.at(2) == QLatin1String("T");
    info.players = *players;
    info.maxPlayers = *most;
    info.usePassword = fields.at(5) == QLatin1String("T");
    return info;
}

} // namespace MasterProtocol
