#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <deque>

// The signature that protects server information and the server-online and
// server-offline messages: SHA-1 (lower-case hex) of the signed fields
// concatenated, followed by the signing suffix that the master server shares.
//
// The suffix is a setting: the owners of the links read it from
// "masterserver.ini", key "Master/General/SigningSuffix", with
// defaultSigningSuffix() as the default, and hand it to
// ConnectionAbstract::setSigningSuffix.
namespace MasterProtocol {
// The built-in default of the signing suffix setting (32 lower-case hex digits).
QString defaultSigningSuffix();
QString signature(const QString &signedText, const QString &suffix);

// Most entries of one master-server list that are kept for probing. Bounds
// what a hostile or broken master server can make a client do with one list.
constexpr int maxServerListEntries = 256;

// Longest server name, in UTF-8 bytes, that server information carries; a
// longer one is cut. Keeps the answer within what ServerInfoLimiter lets go
// out for a single request (see there).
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
} // namespace MasterProtocol

// Keeps a server's answers to server-information requests from turning it
// into an amplifier for spoofed source addresses. A request is one small
// datagram whose sender address nobody has checked, and the answer is several
// times larger, so three bounds apply:
//   - at most maxAnswersPerSource answers per source within one window
//     (IPv6 sources count per /64, which one host can fill at will);
//   - at most maxAnswersTotal answers within one window, whatever the source;
//   - a source is never sent more than amplificationFactor times the bytes
//     that it sent, counted while its record lives (one window after its last
//     request).
// A request that fails any bound gets no answer at all.
class ServerInfoLimiter
{
public:
    static constexpr qint64 windowMs = 1000;
    static constexpr int maxAnswersPerSource = 10;
    static constexpr int maxAnswersTotal = 100;
    // The smallest request, "CIN 3 N I", is 9 bytes. The answer is at most
    // 69 bytes of frame, version, numbers, flags and signature plus the name
    // (maxServerNameBytes = 32): 101 bytes, within 9 * 12 = 108. So a
    // legitimate probe is answered on its first request, and a spoofed one
    // gains no more than twelve times what the attacker sends.
    static constexpr int amplificationFactor = 12;
    // Sources tracked at once; more are refused until old records expire.
    static constexpr int maxTrackedSources = 1024;

    ServerInfoLimiter();

    // True when an answer of replyBytes to a request of requestBytes from
    // this address may go out now; counts it when it does.
    bool allow(const QHostAddress &from, qint64 requestBytes, qint64 replyBytes);
    // The same on an explicit monotonic clock in milliseconds (for tests).
    bool allowAt(qint64 nowMs, const QHostAddress &from, qint64 requestBytes, qint64 replyBytes);

    int trackedSources() const { return sources.size(); }

private:
    struct Source
    {
        std::deque<qint64> answers; // times of the answers within the window
        qint64 lastRequest = 0;
        qint64 received = 0;
        qint64 sent = 0;
    };

    static QString sourceKey(const QHostAddress &address);
    static void expire(std::deque<qint64> &times, qint64 nowMs);
    void pruneSources(qint64 nowMs);

    QElapsedTimer clock;
    QHash<QString, Source> sources;
    std::deque<qint64> totalAnswers;
};
