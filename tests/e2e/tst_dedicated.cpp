// The dedicated server program registered with a master server (the tests'
// own program): the game's server browser lists it with its players and
// ping, the player joins from the list and leaves, the server goes on; then
// the server is stopped while the player waits in its lobby, and the player
// is told and brought back to the main menu. And a player who leaves while
// the server shuts down: the shutdown notice answers the leave, before the
// leave's own limit could.

#include "E2e.h"
#include "LinkRelay.h"
#include "ServerRunner.h"

#include <QDir>
#include <QSettings>
#include <QTest>

#include <X11/keysym.h>

#include <csignal>

using namespace e2e;

namespace {

const QString serverName = QStringLiteral("Dedicated E2E");
const QString lobbyHint = QStringLiteral("Press 'r' when you are ready.");

// A leave's own limit is a coarse 5 s timer, which may fire 5 % early: 4.75 s
// after the leave at the earliest. A quarter second less allows for the
// relay's noting the leave after the game sent it.
constexpr qint64 beforeLeaveLimitNs = 4500 * qint64(1000000);

// The four cells of the browser row that names the server: name, version,
// players, ping (the filter panel beside it draws on the same line later).
QStringList rowOf(const Frame &frame)
{
    const Frame::Text *name = frame.find(serverName);
    QStringList row;
    if (!name)
        return row;
    for (const Frame::Text &text : frame.texts) {
        if (text.rect.top() == name->rect.top() && row.size() < 4)
            row << text.text;
    }
    return row;
}

bool isNumber(const QString &text)
{
    bool ok = false;
    return text.toInt(&ok) >= 0 && ok;
}

} // namespace

class TestDedicated : public QObject
{
    Q_OBJECT

private slots:
    void listedJoinedLeftAndShutDown()
    {
        FakeMaster master;
        QVERIFY(master.isRunning());
        soak::ServerRunner server;
        {
            QSettings ini(QDir(server.directory()).filePath(QStringLiteral("masterserver.ini")),
                          QSettings::IniFormat);
            ini.setValue(QStringLiteral("Master/General/Address"), QStringLiteral("127.0.0.1"));
            ini.setValue(QStringLiteral("Master/General/Port"), master.udpPort());
        }
        const int port =
            server.start(QStringLiteral(BRIKWERK_SERVER_PATH),
                         "General\\Name=" + serverName.toUtf8() + "\nGeneral\\Ranked=false\n");
        QVERIFY(port > 0);
        const QString entry = QStringLiteral("127.0.0.1:%1").arg(port);
        QVERIFY(master.waitForLine(QStringLiteral("online ") + entry));

        Game game(QStringLiteral("Carol"));
        game.setMasterServer(master.udpPort());
        QVERIFY(game.start());

        // The browser: the server with its version, players and ping.
        auto joinFromList = [&] {
            E2E_PRESS(game.clickUntil(QStringLiteral("Multiplayer"),
                                      showing(QStringLiteral("Join (serverlist)"))));
            E2E_PRESS(game.clickUntil(QStringLiteral("Join (serverlist)"), showing(serverName)));
            QVERIFY(game.waitFor([](const Frame &f) {
                const QStringList row = rowOf(f);
                return row.size() == 4 && row[1] == QStringLiteral("Beta 0.92") &&
                       row[2] == QStringLiteral("0/4") && isNumber(row[3]);
            }));
            E2E_PRESS(game.clickUntil(serverName, showing(lobbyHint)));
            QVERIFY(game.waitForText(QStringLiteral("Carol")));
        };
        joinFromList();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(master.waitForLine(QStringLiteral("list 1")));
        QString connection; // N of "at #N."
        QVERIFY(waitUntil([&] {
            const QStringList joined =
                server.lines().filter(QStringLiteral("New player 'Carol' at #"));
            if (joined.isEmpty())
                return false;
            connection = joined.first().section(QLatin1Char('#'), 1);
            connection.chop(1);
            return true;
        }));

        // Leaving: the game menu's "Exit game", back to the main menu.
        E2E_PRESS(
            game.keyUntil(XK_Escape, showing(lobbyHint), showing(QStringLiteral("Exit game"))));
        E2E_PRESS(
            game.clickUntil(QStringLiteral("Exit game"), showing(QStringLiteral("Singleplayer"))));
        QVERIFY(waitUntil([&] {
            return server.lines().contains(
                QStringLiteral("Players at #%1 disconnected.").arg(connection));
        }));

        // The server goes on: still listed, joined again.
        QVERIFY(server.isRunning());
        joinFromList();
        if (QTest::currentTestFailed())
            return;

        // Stopped while the player is in its lobby: it says so on its way out
        // (to the master server too), and the player is told.
        QCOMPARE(server.terminate(), 0);
        QVERIFY(master.waitForLine(QStringLiteral("offline ") + entry));
        QVERIFY(game.waitForText(QStringLiteral("The server was shut down.")));
        QVERIFY(game.waitFor([](const Frame &f) {
            return f.shows(QStringLiteral("Singleplayer")) &&
                   !f.shows(QStringLiteral("The server was shut down."));
        }));
        QVERIFY(game.isRunning());
    }

    // A player leaves while the server shuts down. A relay between them holds
    // back everything the game sends from its leave on, so the server never
    // learns of the leave, and the server is shut down (SIGTERM) the moment
    // the leave reaches the relay: its shutdown notice is the leave's answer.
    // "Exit game" reaches the main menu, "Exit program" and SIGTERM end the
    // program, without an error. The leave's own limit would end it as well,
    // but only 5 s after the leave (a coarse timer: 4.75 s at the earliest),
    // so the end must come before that limit could have: the leave is stamped
    // on the monotonic clock as it reaches the relay, the end where the game
    // makes it (the start of its first frame of the main menu, from its frame
    // trace, or the process's end). A second signal while the leave waits
    // ends the program at once.
    void leavingAsTheServerShutsDown_data()
    {
        QTest::addColumn<QString>("leave");
        QTest::newRow("Exit game") << QStringLiteral("Exit game");
        QTest::newRow("Exit program") << QStringLiteral("Exit program");
        QTest::newRow("SIGTERM") << QStringLiteral("SIGTERM");
        QTest::newRow("SIGTERM, then SIGHUP") << QStringLiteral("SIGHUP");
    }

    void leavingAsTheServerShutsDown()
    {
        QFETCH(QString, leave);
        soak::ServerRunner server;
        const int serverPort = server.start(QStringLiteral(BRIKWERK_SERVER_PATH));
        QVERIFY(serverPort > 0);
        LinkRelay relay{quint16(serverPort)};
        QVERIFY(relay.port() != 0);
        const QString address = QStringLiteral("127.0.0.1:%1").arg(relay.port());
        Game game(QStringLiteral("Dora"), {{QStringLiteral("Cache/General/IP"), address}});
        game.traceFrames();
        QVERIFY(game.start());
        E2E_PRESS(game.clickUntil(QStringLiteral("Multiplayer"),
                                  showing(QStringLiteral("Join (direct)"))));
        E2E_PRESS(game.clickUntil(QStringLiteral("Join (direct)"), showing(address)));
        E2E_PRESS(game.clickUntil(QStringLiteral("Connect"), showing(lobbyHint)));

        const auto serverPid = pid_t(server.pid());
        const auto gamePid = pid_t(game.pid());
        const EndStamp gameEnd(gamePid);
        QVERIFY(gameEnd.isWatching());
        if (leave.startsWith(QLatin1String("Exit")))
            E2E_PRESS(game.keyUntil(XK_Escape, showing(lobbyHint), showing(leave)));
        const qint64 lastBefore = game.latest().number;
        const QString leaveTag = QStringLiteral("CDSC");
        // The server is shut down the moment the leave is held back.
        std::function<void()> shutDown;
        if (leave != QLatin1String("SIGHUP"))
            shutDown = [serverPid] { ::kill(serverPid, SIGTERM); };
        relay.holdFromClientAt(leaveTag, shutDown);
        if (leave.startsWith(QLatin1String("Exit")))
            QVERIFY(game.click(leave));
        else
            QCOMPARE(::kill(gamePid, SIGTERM), 0);
        const auto isLeave = [&](const LinkEvent &e) { return e.held && e.tag == leaveTag; };
        QVERIFY(waitUntil([&] { return relay.first(isLeave).ns != 0; }));

        if (leave == QLatin1String("SIGHUP")) {
            // The leave waits for an answer that cannot come.
            QVERIFY(game.waitFor(showing(QStringLiteral("Disconnecting..."))));
            QCOMPARE(::kill(gamePid, SIGHUP), 0);
            QVERIFY(waitUntil([&] { return !game.isRunning(); }));
            QCOMPARE(game.exitStatus(), QProcess::CrashExit);
            QCOMPARE(game.exitCode(), SIGHUP);
            return;
        }

        QVERIFY(waitUntil([&] { return !server.isRunning(); }));
        qint64 endedAt = 0;
        if (leave == QLatin1String("Exit game")) {
            QVERIFY(game.waitFor([](const Frame &f) {
                return f.shows(QStringLiteral("Singleplayer")) && !f.error &&
                       !f.shows(QStringLiteral("Disconnecting..."));
            }));
            QVERIFY(game.isRunning());
            for (const Frame &f : game.framesAfter(lastBefore)) {
                if (f.shows(QStringLiteral("Singleplayer"))) {
                    endedAt = game.frameStartNs(f.number);
                    break;
                }
            }
        } else {
            QVERIFY(waitUntil([&] { return !game.isRunning() && gameEnd.ns() != 0; }));
            QCOMPARE(game.exitStatus(), QProcess::NormalExit);
            QCOMPARE(game.exitCode(), 0);
            endedAt = gameEnd.ns();
        }
        QVERIFY(endedAt != 0);

        // The server never saw the leave; its notice reached the game, which
        // ended after it and before the leave's limit could have fired.
        QVERIFY2(server.lines().filter(QStringLiteral("disconnected")).isEmpty(),
                 qPrintable(server.lines().join(QLatin1Char('\n'))));
        const qint64 leftAt = relay.first(isLeave).ns;
        const qint64 noticeAt =
            relay.first([](const LinkEvent &e) { return e.toClient && e.tag == "SSHD"; }).ns;
        QVERIFY2(noticeAt != 0, "no shutdown notice reached the game");
        const auto ms = [leftAt](qint64 ns) {
            return QString::number((ns - leftAt) / 1e6, 'f', 1);
        };
        const QString times =
            QStringLiteral("the leave at 0 ms, the notice at %1 ms, the end at %2 ms")
                .arg(ms(noticeAt), ms(endedAt));
        qInfo().noquote() << times;
        QVERIFY2(noticeAt < endedAt, qPrintable(times));
        QVERIFY2(endedAt - leftAt < beforeLeaveLimitNs, qPrintable(times));
    }
};

QTEST_GUILESS_MAIN(TestDedicated)
#include "tst_dedicated.moc"
