// Opening the highscore table with a large, valid highscore.dat: the time
// HighscoreTable::load takes (best of RUNS) and the entries it keeps.
//
//   highscore-load [MEGABYTES, default 50] [repeated|rising|both, default both] [RUNS, default 5]
//
// Files of that size: copies of one valid line (a long history of equal
// games), or lines that each beat the one before (every line is checked).

#include "client/Highscore.h"
#include "menus/HighscoreTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace {

QByteArray line(int score)
{
    return Highscore::line(QDateTime(QDate(2026, 12, 15), QTime(4, 1, 28)), score, score / 10,
                           QStringLiteral("00:01:09"), {QStringLiteral("Ada")})
        .toUtf8();
}

bool writeFile(const QString &path, qint64 bytes, bool rising)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray same = line(500);
    QByteArray chunk;
    int score = 0;
    for (qint64 written = 0; written < bytes;) {
        chunk += rising ? line(++score) : same;
        if (chunk.size() >= (1 << 20) || written + chunk.size() >= bytes) {
            if (file.write(chunk) != chunk.size())
                return false;
            written += chunk.size();
            chunk.clear();
        }
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int megabytes = argc > 1 ? std::max(1, atoi(argv[1])) : 50;
    const QString kinds = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("both");
    const int runs = argc > 3 ? std::max(1, atoi(argv[3])) : 5;
    QTemporaryDir dir;
    QTextStream out(stdout);
    if (!dir.isValid()) {
        out << "no temporary directory\n";
        return 1;
    }
    const QString path = QDir(dir.path()).filePath(QStringLiteral("highscore.dat"));
    out << "file                 MB  best-ms  entries\n";
    for (const bool rising : {false, true}) {
        if (kinds != QLatin1String("both") &&
            kinds != (rising ? QLatin1String("rising") : QLatin1String("repeated")))
            continue;
        if (!writeFile(path, qint64(megabytes) * 1000 * 1000, rising)) {
            out << "cannot write " << path << "\n";
            return 1;
        }
        double best = std::numeric_limits<double>::max();
        int entries = 0;
        for (int run = 0; run < runs; ++run) {
            HighscoreTable table;
            QElapsedTimer clock;
            clock.start();
            table.load(path);
            best = std::min(best, double(clock.nsecsElapsed()) / 1e6);
            entries = int(table.table(1).size());
        }
        out << (rising ? "each line a new best" : "one line repeated   ") << qSetFieldWidth(4)
            << megabytes << qSetFieldWidth(9) << QString::number(best, 'f', 1)
            << qSetFieldWidth(9) << entries << qSetFieldWidth(0) << "\n";
        out.flush();
    }
    return 0;
}
