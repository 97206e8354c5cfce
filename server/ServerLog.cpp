#include "server/ServerLog.h"

#include "server/Server.h"

#include <cstdio>

namespace ServerLog {

QString escaped(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c == 0x1b) {
            result += QLatin1String("\\e");
        } else if (c == '\r') {
            result += QLatin1String("\\r");
        } else if (c == '\n') {
            result += QLatin1String("\\n");
        } else if (c < 0x20 || (c >= 0x7f && c <= 0x9f)) {
            // C1 controls matter too: some terminals take U+009B as a CSI.
            result += QStringLiteral("\\x%1").arg(int(c), 2, 16, QLatin1Char('0'));
        } else {
            result += ch;
        }
    }
    return result;
}

QString line(const QString &text, const QDateTime &when)
{
    return QLatin1Char('[') + when.toString(QStringLiteral("dd.MM.yyyy, hh:mm:ss")) +
           QLatin1String("] ") + escaped(text);
}

void write(const QString &text)
{
    const QByteArray bytes = line(text, QDateTime::currentDateTime()).toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

} // namespace ServerLog

void Server::log(const QString &text) const
{
    if (config.consoleLog)
        ServerLog::write(text);
}
