// Games on a real brikwerk-server through lossy relays, checked against
// late joiners' snapshots (see tests/support/LossSoak.h).
//
//   loss-soak [SEED=1] [LOSS=0.2] [DUPLICATES=0.05] [REORDER_MS=50] [GAMES_OR_SECONDS=5]
//             [--server PROGRAM] [--players N] [--reorder-share S] [--checkpoint MS]
//             [--latency MS] [--quiet]
//
// Every datagram is late by the base latency each way (default 50 ms), so
// resend requests travel a real round trip.
// GAMES_OR_SECONDS: a plain number is a number of games; with an "s" behind
// it ("300s") games are played until that many seconds have passed. Shares
// are fractions (0.2) or percentages ("20%"). Exit code 0 when every picture
// agreed, 1 otherwise, 2 on bad arguments.

#include "LossSoak.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

bool readShare(const QString &text, double &share)
{
    bool ok = false;
    QString value = text;
    const bool percent = value.endsWith(QLatin1Char('%'));
    if (percent)
        value.chop(1);
    share = value.toDouble(&ok);
    if (percent)
        share /= 100.0;
    return ok && share >= 0.0 && share <= 1.0;
}

int usage(const char *program)
{
    std::fprintf(stderr,
                 "usage: %s [SEED=1] [LOSS=0.2] [DUPLICATES=0.05] [REORDER_MS=50] "
                 "[GAMES=5 | SECONDSs]\n"
                 "          [--server PROGRAM] [--players 1-3] [--reorder-share S] "
                 "[--checkpoint MS] [--latency MS] [--quiet]\n",
                 program);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    soak::SoakConfig config;
    config.serverProgram = QStringLiteral(BRIKWERK_SERVER_PATH);
    config.games = 5;
    config.verbose = true;

    QStringList positional;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        const bool hasValue = i + 1 < args.size();
        bool ok = true;
        if (arg == QLatin1String("--server") && hasValue) {
            config.serverProgram = args.at(++i);
        } else if (arg == QLatin1String("--players") && hasValue) {
            config.players = args.at(++i).toInt(&ok);
            ok = ok && config.players >= 1 && config.players <= 3;
        } else if (arg == QLatin1String("--reorder-share") && hasValue) {
            ok = readShare(args.at(++i), config.impairment.reorderShare);
        } else if (arg == QLatin1String("--latency") && hasValue) {
            config.impairment.latencyMs = args.at(++i).toInt(&ok);
            ok = ok && config.impairment.latencyMs >= 0 && config.impairment.latencyMs <= 5000;
        } else if (arg == QLatin1String("--checkpoint") && hasValue) {
            config.checkpointMs = args.at(++i).toInt(&ok);
            ok = ok && config.checkpointMs >= 200;
        } else if (arg == QLatin1String("--quiet")) {
            config.verbose = false;
        } else if (arg.startsWith(QLatin1String("--"))) {
            ok = false;
        } else {
            positional.append(arg);
        }
        if (!ok)
            return usage(argv[0]);
    }
    if (positional.size() > 5)
        return usage(argv[0]);

    bool ok = true;
    if (positional.size() > 0)
        config.seed = positional.at(0).toUInt(&ok);
    if (ok && positional.size() > 1)
        ok = readShare(positional.at(1), config.impairment.loss);
    if (ok && positional.size() > 2)
        ok = readShare(positional.at(2), config.impairment.duplicates);
    if (ok && positional.size() > 3) {
        config.impairment.reorderMs = positional.at(3).toInt(&ok);
        ok = ok && config.impairment.reorderMs >= 0;
    }
    if (ok && positional.size() > 4) {
        QString amount = positional.at(4);
        const bool seconds = amount.endsWith(QLatin1Char('s'));
        if (seconds)
            amount.chop(1);
        const int value = amount.toInt(&ok);
        ok = ok && value > 0;
        config.games = seconds ? 0 : value;
        config.seconds = seconds ? value : 0;
    }
    if (!ok)
        return usage(argv[0]);

    std::printf("loss soak: seed %u, latency %d ms each way, loss %g%%, duplicates %g%%, "
                "%g%% held back by up to %d ms, %d players, %s\n",
                config.seed, config.impairment.latencyMs, config.impairment.loss * 100,
                config.impairment.duplicates * 100, config.impairment.reorderShare * 100,
                config.impairment.reorderMs, config.players,
                config.games > 0 ? qPrintable(QStringLiteral("%1 games").arg(config.games))
                                 : qPrintable(QStringLiteral("%1 s").arg(config.seconds)));
    std::fflush(stdout);
    const soak::SoakResult result = soak::runLossSoak(config);
    std::printf("%s\n", qPrintable(result.report()));
    return result.failures.isEmpty() ? 0 : 1;
}
