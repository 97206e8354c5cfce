// The dedicated server program registered with a master server (the tests'
// own program): the game's server browser lists it with its players and
// ping, the player joins from the list and leaves, the server goes on; then
// the server is stopped while the player waits in its lobby, and the player
// is told and brought back to the main menu. And a player who leaves while
// the server shuts down: the shutdown notice answers the leave.

#include "E2e.h"
#include "ServerRunner.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTest>

#include <X11/keysym.h>

#include <csignal>

using namespace e2e;

namespace {

const QString serverName = QStringLiteral("Dedicated E2E");
const QString lobbyHint = QStringLiteral("Press 'r' when you are ready.");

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

// The state letter of a process (R, S, T, ...); 0 when it cannot be read.
char processState(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    // "pid (name) S ...": the name may hold spaces and parentheses.
    const QByteArray line = stat.readAll();
    const qsizetype end = line.lastIndexOf(')');
    return end >= 0 && end + 2 < line.size() ? line.at(end + 2) : 0;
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

    // The server stopped (SIGSTOP) leaves the player's leave unanswered; then
    // it gets SIGTERM and SIGCONT, and its shutdown notice is the leave's
    // answer: "Exit game" reaches the main menu, "Exit program" and SIGTERM
    // end the program. A second signal while the leave waits ends it at once.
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
        const int port = server.start(QStringLiteral(BRIKWERK_SERVER_PATH));
        QVERIFY(port > 0);
        const QString address = QStringLiteral("127.0.0.1:%1").arg(port);
        Game game(QStringLiteral("Dora"), {{QStringLiteral("Cache/General/IP"), address}});
        QVERIFY(game.start());
        E2E_PRESS(game.clickUntil(QStringLiteral("Multiplayer"),
                                  showing(QStringLiteral("Join (direct)"))));
        E2E_PRESS(game.clickUntil(QStringLiteral("Join (direct)"), showing(address)));
        E2E_PRESS(game.clickUntil(QStringLiteral("Connect"), showing(lobbyHint)));

        const auto serverPid = pid_t(server.pid());
        const auto gamePid = pid_t(game.pid());
        QCOMPARE(::kill(serverPid, SIGSTOP), 0);
        // Stopped for sure before the leave is sent: a server still on its way
        // out of a wait would find the leave there on waking.
        QVERIFY(waitUntil([&] { return processState(serverPid) == 'T'; }));
        const Condition disconnecting = showing(QStringLiteral("Disconnecting..."));
        if (leave.startsWith(QLatin1String("Exit"))) {
            E2E_PRESS(game.keyUntil(XK_Escape, showing(lobbyHint), showing(leave)));
            E2E_PRESS(game.clickUntil(leave, disconnecting));
        } else {
            QCOMPARE(::kill(gamePid, SIGTERM), 0);
            QVERIFY(game.waitFor(disconnecting));
        }
        if (leave == QLatin1String("SIGHUP")) {
            QCOMPARE(::kill(gamePid, SIGHUP), 0);
            QVERIFY(waitUntil([&] { return !game.isRunning(); }));
            QCOMPARE(game.exitStatus(), QProcess::CrashExit);
            QCOMPARE(game.exitCode(), SIGHUP);
            return;
        }

        QCOMPARE(::kill(serverPid, SIGTERM), 0);
        QCOMPARE(::kill(serverPid, SIGCONT), 0);
        QVERIFY(waitUntil([&] { return !server.isRunning(); }));
        if (leave == QLatin1String("Exit game")) {
            QVERIFY(game.waitFor([](const Frame &f) {
                return f.shows(QStringLiteral("Singleplayer")) && !f.error &&
                       !f.shows(QStringLiteral("Disconnecting..."));
            }));
            QVERIFY(game.isRunning());
        } else {
            QVERIFY(waitUntil([&] { return !game.isRunning(); }));
            QCOMPARE(game.exitStatus(), QProcess::NormalExit);
            QCOMPARE(game.exitCode(), 0);
        }
    }
};

QTEST_GUILESS_MAIN(TestDedicated)
#include "tst_dedicated.moc"
