#pragma once

#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <optional>

// The signature that protects server information and the server-online and
// server-offline messages: SHA-1 (lower-case hex) of the signed fields
// concatenated, followed by the signing suffix that the master server shares.
//
// The suffix is a setting: the owners of the links read it from
// "masterserver.ini", key "Master/General/SigningSuffix", with
// defaultSigningSuffix() as the default, and hand it to
// ConnectionAbstract::setSigningSuffix.
//
// The contents of the master messages and of server information are written
// and read here, as plain functions.
namespace MasterProtocol {
// The built-in default of the signing suffix setting (32 lower-case hex digits).
QString defaultSigningSuffix();
QString signature(const QString &signedText, const QString &suffix);

// Most entries of one master-server list that are kept for probing. Bounds
// what a hostile or broken master server can make a client do with one list.
constexpr int maxServerListEntries = 256;

// Longest server name, in UTF-8 bytes, that server information carries; a
// longer one is cut. Keeps the answer within what ServerInfoLimiter
// (network/ServerInfoResponder.h) lets go out for a single request.
constexpr int maxServerNameBytes = 32;

// Parses "address:port": split at the last colon (so an IPv6 address keeps
// its own colons; "[addr]:port" is accepted too), a numeric address that can
// be a unicast destination, a port 1-65535 in plain decimal digits.
bool parseAddressPort(const QString &text, QHostAddress *address, int *port);

// The canonical "address:port" text of a probe target: the address in its
// usual text form (IPv4-mapped IPv6 as IPv4), a colon and the port.
QString addressPortText(const QHostAddress &address, int port);

// The probe targets of a master-server list content: the space-separated
// entries that parse, in canonical form, without duplicates, at most
// maxServerListEntries. Anything else is skipped.
QStringList parseServerList(const QString &content);

// The name cut to maxServerNameBytes of UTF-8 without splitting a character.
QString limitServerName(const QString &name);

// SON and SOF: the version, the game port, the ranked letter, the time of day
// (hh:mm:ss) and the signature over them.
QString presenceContent(int port, bool ranked, const QString &time, const QString &suffix);

// What a game server says about itself in its server information.
struct ServerInfo
{
    QString version;
    bool ranked = false;
    int players = 0;
    int maxPlayers = 0;
    bool usePassword = false;
    QString name;
};
// SIN: the version, the ranked letter, the players, the most players, the
// password letter, the name (cut with limitServerName) and the signature.
QString serverInfoContent(const ServerInfo &info, const QString &suffix);
// The server information of a SIN content whose signature holds; nothing for
// fewer than eight fields, another signature, or counts that no server has
// (the most players outside 1-4, the players outside 0 to that most). The
// name is rejoined from its fields with the spaces it was split at.
std::optional<ServerInfo> readServerInfo(const QString &content, const QString &suffix);
} // namespace MasterProtocol
