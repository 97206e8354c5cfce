// Two players on the dedicated server program while the flood tool (another
// process) throws junk datagrams, hellos from ever-new ports, server probes
// and hostile TCP connections at it for five seconds. The game must go on at
// its rhythm, the server's memory must stay put, and the console must not
// print a line for every refused stranger.

#include "GameRecorder.h"

#include "model/GamePlayer.h"

#include <QProcessEnvironment>

#include <algorithm>

using namespace server_test;

namespace {

constexpr int floodSeconds = 5;
constexpr qint64 maxGapMs = 200;
// Each player's presses are taken every third tick; two players staggered
// move a block in two ticks of three. A coarse check of the rhythm only.
constexpr qint64 maxMedianGapMs = 70;
constexpr qint64 maxGrowthKb = 20 * 1024;
// The console writes at most ten lines of a kind in ten seconds.
constexpr int consoleBurst = 10;
// A few kinds of lines, each at most its burst.
constexpr int maxFloodLines = 3 * consoleBurst;
// Each hello over TCP that the server accepted and whose connection then
// vanished without a goodbye is one such line.
const QRegularExpression vanishLine(QStringLiteral(R"(^ConnectionError \(Client\) )"));
const QRegularExpression vanishSummary(QStringLiteral(
    R"(^(\d+) lines like this held back within 10 s, the last: ConnectionError \(Client\) )"));

qint64 residentKb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

qint64 percentile(QList<qint64> values, double p)
{
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    return values.at(qsizetype(p * double(values.size() - 1) + 0.5));
}

QMap<QString, int> counts(const QByteArray &output)
{
    QMap<QString, int> result;
    for (const QByteArray &pair : output.trimmed().split(' ')) {
        const QList<QByteArray> parts = pair.split('=');
        if (parts.size() == 2)
            result.insert(QString::fromLatin1(parts[0]), parts[1].toInt());
    }
    return result;
}

} // namespace

class FloodTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void gameGoesOnThroughFlood();
};

void FloodTest::gameGoesOnThroughFlood()
{
    DedicatedProcess server;
    server.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
#ifdef BRIKWERK_SANITIZED
    // Freed memory in quarantine would count as growth.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS")) +
                           QStringLiteral(":quarantine_size_mb=1"));
    server.process.setProcessEnvironment(environment);
#endif
    const int port = server.startOnFreePort("General\\Ranked=false\n");
    QVERIFY(port > 0);

    TestClient a;
    TestClient b;
    GameRecorder recorder(a);
    GameRecorder other(b);
    QVERIFY(a.join(port));
    QVERIFY(b.join(port));
    a.announce(QStringLiteral("ann"), GamePlayer::Connected);
    b.announce(QStringLiteral("bob"), GamePlayer::Connected);
    QVERIFY(a.waitForList([](const PlayerList &list) { return list.ids.count(-1) == 2; }));
    a.announce(QStringLiteral("ann"), GamePlayer::Ready);
    b.announce(QStringLiteral("bob"), GamePlayer::Ready);
    QVERIFY(recorder.waitFor(
        QStringLiteral("tcp"), QStringLiteral("SSRT"),
        [](const GameEvent &e) { return e.values.value(2) == 0; }, 6000));

    // A rotation always pending for each player keeps blocks moving; the
    // second starts a tick later so that their turns fall on other ticks.
    QList<int> inputA(10, 0);
    QList<int> inputB(10, 0);
    QTimer presses;
    presses.setTimerType(Qt::PreciseTimer);
    int pressTicks = 0;
    connect(&presses, &QTimer::timeout, this, [&] {
        ++inputA[GamePlayer::InputRotate];
        a.udp.sendInput(false, inputA);
        if (++pressTicks > 1) {
            ++inputB[GamePlayer::InputRotate];
            b.udp.sendInput(false, inputB);
        }
    });
    presses.start(20);
    QTest::qWait(1000);

    const qint64 pid = server.process.processId();
    const qint64 rssBefore = residentKb(pid);
    const int linesBefore = int(server.lines().size());
    const int movesBefore = recorder.count(QStringLiteral("udp"), QStringLiteral("SMVE"));

    // More of those vanishing hellos than the console writes, however slow
    // the machine (the tool goes on past its time for them if need be).
    QProcess flood;
    flood.start(QStringLiteral(BRIKWERK_FLOOD_PATH),
                {QString::number(port), QString::number(floodSeconds),
                 QStringLiteral("--min-vanished"), QString::number(2 * consoleBurst)});
    QVERIFY(flood.waitForStarted(5000));
    const qint64 floodStart = recorder.events.isEmpty() ? 0 : recorder.events.last().at;
    QVERIFY(
        waitFor([&] { return flood.state() == QProcess::NotRunning; }, (floodSeconds + 20) * 1000));
    QCOMPARE(flood.exitCode(), 0);
    const QMap<QString, int> sent = counts(flood.readAllStandardOutput());
    const qint64 floodEnd = recorder.events.last().at;
    // A moment for the last connections to end on the server's side too.
    QTest::qWait(300);
    const qint64 rssAfter = residentKb(pid);
    const QStringList floodLines = server.lines().mid(linesBefore);
    presses.stop();

    // The movements of the game, while the flood ran.
    QList<qint64> gaps;
    qint64 previous = -1;
    int moves = 0;
    for (const GameEvent &e : recorder.of(QStringLiteral("udp"), QStringLiteral("SMVE"))) {
        if (e.at < floodStart || e.at > floodEnd)
            continue;
        ++moves;
        if (previous >= 0)
            gaps.append(e.at - previous);
        previous = e.at;
    }
    qInfo().noquote() << QStringLiteral(
                             "flood: junk %1, hellos %2 (answered %3), probes %4 (answered %5), "
                             "TCP %6: oversized %7, junk %8, long tokens %9; hello and vanish "
                             "%10 (accepted %11)")
                             .arg(sent.value(QStringLiteral("junk")))
                             .arg(sent.value(QStringLiteral("hellos")))
                             .arg(sent.value(QStringLiteral("helloAnswers")))
                             .arg(sent.value(QStringLiteral("probes")))
                             .arg(sent.value(QStringLiteral("probeAnswers")))
                             .arg(sent.value(QStringLiteral("tcp")))
                             .arg(sent.value(QStringLiteral("oversized")))
                             .arg(sent.value(QStringLiteral("tcpJunk")))
                             .arg(sent.value(QStringLiteral("longTokens")))
                             .arg(sent.value(QStringLiteral("vanished")))
                             .arg(sent.value(QStringLiteral("vanishAccepted")));
    qInfo().noquote() << QStringLiteral("movements during the flood: %1, gaps p50 %2 ms, p99 %3 "
                                        "ms, max %4 ms; RSS %5 kB before, %6 kB after; console "
                                        "lines during the flood %7")
                             .arg(moves)
                             .arg(percentile(gaps, 0.5))
                             .arg(percentile(gaps, 0.99))
                             .arg(percentile(gaps, 1.0))
                             .arg(rssBefore)
                             .arg(rssAfter)
                             .arg(floodLines.size());

    // The flood was one.
    QVERIFY(sent.value(QStringLiteral("junk")) > 1000);
    QVERIFY(sent.value(QStringLiteral("hellos")) > 1000);
    QVERIFY(sent.value(QStringLiteral("probes")) > 1000);
    QVERIFY(sent.value(QStringLiteral("oversized")) > 0 &&
            sent.value(QStringLiteral("longTokens")) > 0);
    const int vanished = sent.value(QStringLiteral("vanishAccepted"));
    QVERIFY2(vanished > consoleBurst,
             qPrintable(QStringLiteral("only %1 hellos accepted and vanished").arg(vanished)));

    // The game went on at its rhythm for both players, who are still there.
    QVERIFY(moves > floodSeconds * 10);
    QVERIFY2(percentile(gaps, 1.0) <= maxGapMs, "a movement gap above 200 ms");
    QVERIFY2(percentile(gaps, 0.5) <= maxMedianGapMs, "movements came slower than the ticks");
    QVERIFY(other.count(QStringLiteral("udp"), QStringLiteral("SMVE")) > movesBefore);
    QVERIFY(a.errors.isEmpty() && b.errors.isEmpty());
    QCOMPARE(a.lists.last().ids.count(-1), 2);
    QCOMPARE(recorder.count(QStringLiteral("tcp"), QStringLiteral("SSTP")), 0);

    // Memory: bounded, whatever the strangers sent.
    QVERIFY(rssBefore > 0 && rssAfter > 0);
    QVERIFY2(rssAfter - rssBefore < maxGrowthKb, "the server grew by more than 20 MB");

    // The console: not a line per stranger. What was held back is told as a
    // count, at the latest when the server goes: each vanished hello the
    // flood saw accepted is a line written or counted. (The players' goodbyes
    // come after the last of them; once both are told, the server has seen
    // every vanished connection.)
    QVERIFY2(floodLines.size() <= maxFloodLines, qPrintable(floodLines.join(QLatin1Char('\n'))));
    a.leave();
    b.leave();
    QVERIFY(waitFor([&] {
        const QStringList lines = server.lines();
        return lines.contains(QStringLiteral("Players at #0 disconnected.")) &&
               lines.contains(QStringLiteral("Players at #1 disconnected."));
    }));
    QCOMPARE(server.terminate(), 0);
    const QStringList lines = server.lines();
    const qsizetype written = lines.filter(vanishLine).size();
    qsizetype heldBack = 0;
    for (const QString &line : lines) {
        const QRegularExpressionMatch summary = vanishSummary.match(line);
        if (summary.hasMatch())
            heldBack += summary.captured(1).toInt();
    }
    const QString told = QStringLiteral("%1 hellos accepted and vanished; %2 lines written, %3 "
                                        "held back")
                             .arg(vanished)
                             .arg(written)
                             .arg(heldBack);
    qInfo().noquote() << told;
    QVERIFY2(heldBack > 0,
             qPrintable(QStringLiteral("no summary of the lines held back: ") + told));
    QVERIFY2(written + heldBack >= vanished, qPrintable(told));
}

QTEST_GUILESS_MAIN(FloodTest)
#include "tst_flood.moc"
