// Two players on the dedicated server program while the flood tool (another
// process) throws junk datagrams, hellos from ever-new ports, server probes
// and hostile TCP connections at it for five seconds. The game must go on at
// its rhythm (a gap that the scheduler's waits of the server and the test do
// not fill is the server's stall; a loaded machine's are not), the server's
// memory must stay put, and the console must not print a line for every
// refused stranger.

#include "GameRecorder.h"
#include "SchedulerWaits.h"

#include "model/GamePlayer.h"

#include <QProcessEnvironment>

#include <algorithm>

using namespace server_test;

namespace {

constexpr int floodSeconds = 5;
// The tool sends its whole count, paced by its own ticks: on a starved
// machine that alone takes it several times its five seconds.
constexpr int maxFloodMs = 60000;
constexpr int joinTimeoutMs = 20000;
// The game's rhythm before the flood too, for the report: what the machine
// gave the server and the test just then.
constexpr int beforeMs = 2000;
// Each player's presses are taken every third tick; two players staggered
// move a block in two ticks of three. A coarse check of the rhythm only.
constexpr qint64 maxMedianGapMs = 70;
// A gap of more than five ticks beyond what the scheduler kept the server or
// the test waiting in it is a stall: the tick schedule runs up to five late
// ticks at once, a longer wait loses ticks.
constexpr qint64 stallGapMs = 100;
// A loaded machine also slows a process while it runs (the sanitizer build
// beside compilers: one stall 334 ms beyond the waits and two just past the
// threshold, in 8.5 s). A stall beyond the first bound, more than one beyond
// the second, or stalls that add up to a tenth of the time say that the main
// loop stopped or served the flood before its ticks.
constexpr qint64 stoppedLoopMs = 500;
constexpr qint64 longStallMs = 2 * stallGapMs;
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

// The movements that came in a stretch of the game, and its stalls: gaps
// that the scheduler's waits of the server and the test do not fill.
struct Rhythm
{
    struct Stall
    {
        qint64 gap;
        qint64 waited;
    };
    int moves = 0;
    QList<qint64> gaps;
    qint64 span = 0; // from the first movement to the last
    QList<Stall> stalls;
    qint64 stalled = 0; // the stalls' time beyond the waits
    qint64 longest = 0; // the longest stall beyond the waits
    int longStalls = 0; // stalls beyond the waits by more than longStallMs

    Rhythm(const QList<GameEvent> &movements, qint64 from, qint64 to, const SchedulerWaits &waits)
    {
        qint64 first = -1;
        qint64 previous = -1;
        for (const GameEvent &e : movements) {
            if (e.at < from || e.at > to)
                continue;
            ++moves;
            if (previous < 0) {
                first = e.at;
            } else {
                const qint64 gap = e.at - previous;
                gaps.append(gap);
                const qint64 waited = gap > stallGapMs ? waits.waitedMs(previous, e.at) : 0;
                if (gap - waited > stallGapMs) {
                    stalls.append({gap, waited});
                    stalled += gap - waited;
                    longest = std::max(longest, gap - waited);
                    longStalls += gap - waited > longStallMs ? 1 : 0;
                }
            }
            previous = e.at;
        }
        span = previous - first;
    }

    QString describe() const
    {
        QStringList told;
        for (const Stall &stall : stalls)
            told << QStringLiteral("%1 ms (%2 ms waited)").arg(stall.gap).arg(stall.waited);
        return QStringLiteral("%1 movements in %2 ms, gaps p50 %3 ms, p99 %4 ms, max %5 ms; "
                              "stalls beyond the scheduler's waits: %6")
            .arg(moves)
            .arg(span)
            .arg(percentile(gaps, 0.5))
            .arg(percentile(gaps, 0.99))
            .arg(percentile(gaps, 1.0))
            .arg(told.isEmpty() ? QStringLiteral("none") : told.join(QStringLiteral(", ")));
    }
};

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
    // A starved server (the sanitizer build on two busy cores) may answer
    // the hellos later than TestClient::join waits.
    for (TestClient *client : {&a, &b}) {
        client->open(port);
        QVERIFY(waitFor([&] { return client->isJoined() || !client->errors.isEmpty(); },
                        joinTimeoutMs));
        QVERIFY(client->isJoined());
    }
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
    SchedulerWaits waits(
        {SchedulerWaits::threadOf(server.process.processId()), SchedulerWaits::callingThread()});
    const bool waitsTold = waits.isAvailable();
    waits.start();
    QTest::qWait(500);
    const qint64 beforeStart = GameRecorder::now();
    QTest::qWait(beforeMs);

    const qint64 pid = server.process.processId();
    const qint64 rssBefore = residentKb(pid);
    const int linesBefore = int(server.lines().size());
    const int movesBefore = recorder.count(QStringLiteral("udp"), QStringLiteral("SMVE"));

    // More of those vanishing hellos than the console writes, however slow
    // the machine (the tool goes on past its time for them if need be).
    QProcess flood;
    QStringList floodArguments{QString::number(port), QString::number(floodSeconds),
                               QStringLiteral("--min-vanished"), QString::number(2 * consoleBurst)};
#ifdef BRIKWERK_SANITIZED
    // The sanitizers make the tool and the server several times slower: on
    // two busy cores the whole flood took the tool up to a minute, and the
    // server answered too few of the vanishing hellos within their second.
    // Half the rate and a quarter of the long tokens still send every kind
    // more than a thousand times.
    floodArguments << QStringLiteral("--rate") << QStringLiteral("250")
                   << QStringLiteral("--token-kb") << QStringLiteral("64");
#endif
    flood.start(QStringLiteral(BRIKWERK_FLOOD_PATH), floodArguments);
    QVERIFY(flood.waitForStarted(5000));
    const qint64 floodStart = GameRecorder::now();
    QVERIFY(waitFor([&] { return flood.state() == QProcess::NotRunning; }, maxFloodMs));
    QCOMPARE(flood.exitCode(), 0);
    const QMap<QString, int> sent = counts(flood.readAllStandardOutput());
    const qint64 floodEnd = GameRecorder::now();
    // A moment for the last connections to end on the server's side too.
    QTest::qWait(300);
    const qint64 rssAfter = residentKb(pid);
    const QStringList floodLines = server.lines().mid(linesBefore);
    presses.stop();
    waits.stop();

    // The movements of the game before and while the flood ran.
    const QList<GameEvent> movements = recorder.of(QStringLiteral("udp"), QStringLiteral("SMVE"));
    const Rhythm before(movements, beforeStart, floodStart, waits);
    const Rhythm during(movements, floodStart, floodEnd, waits);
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
    qInfo().noquote() << QStringLiteral("before the flood: ") + before.describe();
    qInfo().noquote() << QStringLiteral("during the flood: ") + during.describe();
    qInfo().noquote() << QStringLiteral("RSS %1 kB before, %2 kB after; console lines during the "
                                        "flood %3")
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
    QVERIFY(during.moves > floodSeconds * 10);
    QVERIFY2(percentile(during.gaps, 0.5) <= maxMedianGapMs,
             "movements came slower than the ticks");
    // A machine stalls a process in other ways too (a page read back from
    // disk, memory shared with compilers): one stall is forgiven if it is
    // not too long, short ones if they are few. Where the kernel does not
    // tell the waits, every gap counts as the clock saw it: a loaded machine
    // may then fail the test, but a stalled server never passes it.
    if (!waitsTold)
        qWarning("the kernel does not tell the scheduler's waits: stalls judged by the clock");
    QVERIFY2(during.longest <= stoppedLoopMs && during.longStalls <= 1 &&
                 during.stalled <= during.span / 10,
             qPrintable(QStringLiteral("the game stalled during the flood: ") + during.describe()));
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
