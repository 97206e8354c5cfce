/*
 * Splits the join form's address text into a host and a port, and flags a port that is not a
 * number from 1 to 65535.
 */
#include "client/JoinAddress.h"

#include <QHostAddress>
#include <QStringList>

namespace {

// A text that is not a number gives port 0; "70000" keeps 70000, but portValid is false.
void readPort(JoinAddress &result, const QString &text)
{
    bool ok = false;
    const int port = text.toInt(&ok);
    result.port = ok ? port : 0;
    result.portValid = ok && port >= 1 && port <= 65535;
}

} // namespace

JoinAddress JoinAddress::parse(const QString &text)
{
    JoinAddress result;
    const QString trimmed = text.trimmed();
    // A whole address first: a bare IPv6 address holds colons of its own.
    if (!QHostAddress(trimmed).isNull()) {
        result.host = trimmed;
        return result;
    }
    // "[::1]:80" gives host ::1 and port 80; "[::1]x" or a missing ']' makes the port invalid.
    if (trimmed.startsWith(QLatin1Char('['))) {
        const qsizetype close = trimmed.indexOf(QLatin1Char(']'));
        if (close < 0) {
            result.portValid = false;
            return result;
        }
        result.host = trimmed.mid(1, close - 1);
        const QString rest = trimmed.mid(close + 1);
        if (rest.startsWith(QLatin1Char(':')))
            readPort(result, rest.mid(1));
        else if (!rest.isEmpty())
            result.portValid = false;
        return result;
    }
    // host[:port[:anything]]: what follows a second colon is ignored.
    const QStringList parts = trimmed.split(QLatin1Char(':'));
    result.host = parts.at(0);
    if (parts.size() > 1)
        readPort(result, parts.at(1));
    return result;
}
