#pragma once

#include <QDateTime>
#include <QString>

// The dedicated server's console: one line per event,
// "[dd.MM.yyyy, hh:mm:ss] " followed by the text, as UTF-8 on stdout.
namespace ServerLog {

// Control characters in a text that reached us from the network or a file
// would reach the operator's terminal: ESC becomes "\e", CR "\r", LF "\n",
// every other C0 or C1 control and DEL "\xNN". Everything else is kept.
QString escaped(const QString &text);

// The finished line without its line break.
QString line(const QString &text, const QDateTime &when);

// Writes line(text, now) and a line break to stdout and flushes it.
void write(const QString &text);

} // namespace ServerLog
