#include "network/MasterProtocol.h"

#include "network/SocketAbstract.h"

#include <QCryptographicHash>
#include <QSet>

namespace MasterProtocol {

QString defaultSigningSuffix()
{
    return QStringLiteral("5d1c9a07e3b24f86a0c7d2e9b1f43a68");
}

QString signature(const QString &signedText, const QString &suffix)
{
    const QByteArray digest =
        QCryptographicHash::hash((signedText + suffix).toUtf8(), QCryptographicHash::Sha1);
    return QString::fromLatin1(digest.toHex());
}

namespace {

bool isPlainDecimal(QStringView text)
{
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
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return false;
    QStringView host = QStringView(text).left(colon);
    const QStringView portText = QStringView(text).mid(colon + 1);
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
    if (!parsed.setAddress(host.toString()))
        return false;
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

} // namespace MasterProtocol

ServerInfoLimiter::ServerInfoLimiter()
{
    clock.start();
}

bool ServerInfoLimiter::allow(const QHostAddress &from, qint64 requestBytes, qint64 replyBytes)
{
    return allowAt(clock.elapsed(), from, requestBytes, replyBytes);
}

bool ServerInfoLimiter::allowAt(qint64 nowMs, const QHostAddress &from, qint64 requestBytes,
                                qint64 replyBytes)
{
    expire(totalAnswers, nowMs);

    const QString key = sourceKey(from);
    auto it = sources.find(key);
    if (it != sources.end() && nowMs - it->lastRequest >= windowMs) {
        // Quiet for a whole window: start the account afresh.
        *it = Source();
    }
    if (it == sources.end()) {
        if (sources.size() >= maxTrackedSources)
            pruneSources(nowMs);
        if (sources.size() >= maxTrackedSources)
            return false;
        it = sources.insert(key, Source());
    }

    Source &source = *it;
    source.lastRequest = nowMs;
    source.received += qMax<qint64>(0, requestBytes);
    expire(source.answers, nowMs);

    if (int(source.answers.size()) >= maxAnswersPerSource)
        return false;
    if (int(totalAnswers.size()) >= maxAnswersTotal)
        return false;
    if (source.sent + replyBytes > amplificationFactor * source.received)
        return false;

    source.answers.push_back(nowMs);
    source.sent += replyBytes;
    totalAnswers.push_back(nowMs);
    return true;
}

QString ServerInfoLimiter::sourceKey(const QHostAddress &address)
{
    return ::sourceKey(address);
}

void ServerInfoLimiter::expire(std::deque<qint64> &times, qint64 nowMs)
{
    while (!times.empty() && nowMs - times.front() >= windowMs)
        times.pop_front();
}

void ServerInfoLimiter::pruneSources(qint64 nowMs)
{
    for (auto it = sources.begin(); it != sources.end();) {
        if (nowMs - it->lastRequest >= windowMs)
            it = sources.erase(it);
        else
            ++it;
    }
}
