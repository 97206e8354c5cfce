// The dedicated server under a small descriptor limit. Peers that are
// refused, or that leave, and then keep their end of the connection open
// cannot pin the server's descriptors: what lingers is bounded, a reserve is
// kept, and a new player still joins and chats.

#include "HoldingPeer.h"
#include "ServerTestSupport.h"

#include "model/GamePlayer.h"
#include "network/ConnectionSocketAbstract.h"

#include <QDir>

#include <memory>
#include <sys/resource.h>
#include <vector>

using namespace server_test;

namespace {

constexpr int descriptorLimit = 56;
constexpr int cycles = 150;
constexpr int sources = 20;

int descriptorsOf(qint64 pid)
{
    const QDir dir(QStringLiteral("/proc/%1/fd").arg(pid));
    return dir.exists() ? int(dir.entryList(QDir::Files | QDir::System).size()) : -1;
}

} // namespace

class TestDescriptors : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lingeringIsBounded();
};

void TestDescriptors::lingeringIsBounded()
{
    for (int s = 1; s <= sources; ++s) {
        QTcpSocket probe;
        if (!probe.bind(QHostAddress(QStringLiteral("127.0.0.%1").arg(s)), 0))
            QSKIP("cannot bind the loopback addresses 127.0.0.1-20");
    }
    DedicatedProcess server;
    server.process.setChildProcessModifier([] {
        const rlimit small{descriptorLimit, descriptorLimit};
        ::setrlimit(RLIMIT_NOFILE, &small);
    });
    const int port = server.startOnFreePort(
        "General\\Ranked=false\nGeneral\\UsePassword=true\nGeneral\\Password=secret\n");
    QVERIFY(port > 0);
    const qint64 pid = server.process.processId();
    const int baseline = descriptorsOf(pid);
    QVERIFY(baseline > 0);

    // Each cycle: a refused hello, and a player that joins and leaves; both
    // keep their ends open, so the server's sockets would linger.
    std::vector<std::unique_ptr<HoldingPeer>> held;
    int most = baseline;
    for (int i = 0; i < cycles; ++i) {
        const QHostAddress from(QStringLiteral("127.0.0.%1").arg(1 + i % sources));
        auto refused = std::make_unique<HoldingPeer>(from, port);
        refused->send(QStringLiteral("CHI"), QStringLiteral("-1 1 -1 Pwrong"));
        QCOMPARE(refused->take(QStringLiteral("SHI")), QStringLiteral("-3 F"));
        held.push_back(std::move(refused));

        auto leaving = std::make_unique<HoldingPeer>(from, port);
        leaving->send(QStringLiteral("CHI"), QStringLiteral("-1 1 -1 Psecret"));
        const QString answer = leaving->take(QStringLiteral("SHI"));
        QVERIFY2(answer.endsWith(QLatin1String(" F")) && !answer.startsWith(QLatin1Char('-')),
                 qPrintable(QStringLiteral("cycle %1: %2").arg(i).arg(answer)));
        leaving->send(QStringLiteral("CDSC"), QStringLiteral("D"));
        QCOMPARE(leaving->take(QStringLiteral("SDSC")), answer.section(QLatin1Char(' '), 0, 0));
        held.push_back(std::move(leaving));

        most = std::max(most, descriptorsOf(pid));
    }
    qInfo("%d cycles: at most %d descriptors open (%d at the start, limit %d)", cycles, most,
          baseline, descriptorLimit);
    QVERIFY2(
        most <= baseline + ConnectionSocketAbstract::maxLingering + 4,
        qPrintable(QStringLiteral("%1 descriptors (%2 at the start)").arg(most).arg(baseline)));
    QVERIFY(most <= descriptorLimit - ConnectionSocketAbstract::descriptorReserve + 2);

    TestClient player;
    QVERIFY(player.join(port, 1, QStringLiteral("secret")));
    player.announce(QStringLiteral("Late"), GamePlayer::Connected);
    QVERIFY(player.waitForList([](const PlayerList &l) { return l.names.contains("Late"); }));
    player.chat(0, QStringLiteral("still here"));
    QVERIFY(waitFor([&] { return !player.chats.isEmpty(); }));
    QCOMPARE(player.chats.first().second, QStringLiteral("still here"));
    QVERIFY(server.process.state() == QProcess::Running);
}

QTEST_GUILESS_MAIN(TestDescriptors)
#include "tst_descriptors.moc"
