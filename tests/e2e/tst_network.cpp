// A network game between two programs, each on a screen of its own: one
// hosts with a password, the other joins by address through the password
// prompt (wrong first), both chat, one pauses and resumes, both play to the
// end, and at the end both show the same field cell for cell.

#include "E2e.h"
#include "support/Waiting.h"

#include <QTest>

#include <X11/keysym.h>

using namespace e2e;

class TestNetwork : public QObject
{
    Q_OBJECT

private slots:
    void hostedGameWithPasswordToTheEnd()
    {
        const int port = support::freePort();
        QVERIFY(port > 0);
        const QString address = QStringLiteral("127.0.0.1:%1").arg(port);
        Game host(QStringLiteral("Alice"),
                  {{QStringLiteral("Server/General/Port"), port},
                   {QStringLiteral("Server/General/Name"), QStringLiteral("Alices game")}});
        Game guest(QStringLiteral("Bob"), {{QStringLiteral("Cache/General/IP"), QString()}});
        // A reachable master server lets the host start at once (without
        // one the host is told so first).
        FakeMaster master;
        QVERIFY(master.isRunning());
        host.setMasterServer(master.udpPort());
        QVERIFY(host.start());
        QVERIFY(guest.start());

        // The host form: a password typed in, then "Host".
        QVERIFY(host.click(QStringLiteral("Multiplayer")));
        QVERIFY(host.waitForText(QStringLiteral("Join (direct)")));
        QVERIFY(host.click(QStringLiteral("Host")));
        QVERIFY(host.waitForText(QStringLiteral("Use password:")));
        QVERIFY(host.click(QStringLiteral("Use password:")));
        QVERIFY(host.click(QStringLiteral("Password:")));
        QVERIFY(host.type(QStringLiteral("Secret7")));
        QVERIFY(host.waitForText(QStringLiteral("*******")));
        QVERIFY(host.keyUntilRecoloured(XK_Return, QStringLiteral("Host")));
        QVERIFY(host.clickUntil(QStringLiteral("Host"),
                                QStringLiteral("Press 'r' when you are ready.")));
        QVERIFY(master.waitForLine(QStringLiteral("online 127.0.0.1:%1").arg(port)));

        // The guest joins by address; the server asks for the password.
        QVERIFY(guest.click(QStringLiteral("Multiplayer")));
        QVERIFY(guest.waitForText(QStringLiteral("Join (direct)")));
        QVERIFY(guest.click(QStringLiteral("Join (direct)")));
        QVERIFY(guest.waitForText(QStringLiteral("IP-Address:")));
        QVERIFY(guest.click(QStringLiteral("IP-Address:")));
        QVERIFY(guest.type(address));
        QVERIFY(guest.waitForText(address));
        QVERIFY(guest.keyUntilRecoloured(XK_Return, QStringLiteral("Connect")));
        const QString prompt = QStringLiteral("You need a password to enter this server.");
        QVERIFY(guest.clickUntil(QStringLiteral("Connect"), prompt));
        auto enterPassword = [&](const QString &password, const QString &outcome) {
            QVERIFY(guest.click(QStringLiteral("Password:")));
            QVERIFY(guest.type(password));
            QVERIFY(guest.waitForText(QString(password.size(), QLatin1Char('*'))));
            QVERIFY(guest.keyUntilRecoloured(XK_Return, QStringLiteral("Connect")));
            QVERIFY(guest.clickUntil(QStringLiteral("Connect"), outcome));
        };
        enterPassword(QStringLiteral("secret7"), QStringLiteral("did not accept your password."));
        if (QTest::currentTestFailed())
            return;
        // Back at the prompt after the message: the right password now.
        QVERIFY(guest.waitForText(prompt));
        enterPassword(QStringLiteral("Secret7"), QStringLiteral("Press 'r' when you are ready."));
        if (QTest::currentTestFailed())
            return;
        for (Game *game : {&host, &guest}) {
            QVERIFY(game->waitFor([](const Frame &f) {
                return f.find(QStringLiteral("Alice")) && f.find(QStringLiteral("Bob"));
            }));
        }

        // Chat both ways.
        QVERIFY(host.key(XK_t));
        QVERIFY(host.waitForText(QStringLiteral("[Alice]")));
        QVERIFY(host.type(QStringLiteral("Hello Bob!")));
        QVERIFY(host.key(XK_Return));
        QVERIFY(guest.waitForText(QStringLiteral("Hello Bob!")));
        QVERIFY(guest.key(XK_t));
        QVERIFY(guest.waitForText(QStringLiteral("[Bob]")));
        QVERIFY(guest.type(QStringLiteral("Hi Alice, ready?")));
        QVERIFY(guest.key(XK_Return));
        QVERIFY(host.waitForText(QStringLiteral("Hi Alice, ready?")));
        // (Pictured once both pings are measured.)
        QVERIFY(host.saveReadmeShot(QStringLiteral("screenshot-lobby"),
                                    [](const Frame &f) { return !f.find(QStringLiteral("999")); }));

        // The game starts once both are ready.
        QVERIFY(host.keyUntil(XK_r, QStringLiteral("Waiting for other players...")));
        QVERIFY(guest.keyUntil(XK_r, QStringLiteral("Starting in")));
        for (Game *game : {&host, &guest}) {
            QVERIFY(game->waitFor([](const Frame &f) { return !f.tracked[0].isNull(); }));
            const int spawnY = game->latest().tracked[0].y();
            QVERIFY(game->waitFor([&](const Frame &f) { return f.tracked[0].y() < spawnY; }));
        }

        // The guest's game menu pauses the game for both; leaving it resumes.
        QVERIFY(guest.keyUntil(XK_Escape, QStringLiteral("Continue game")));
        QVERIFY(host.waitForText(QStringLiteral("Game paused...")));
        QVERIFY(guest.waitForText(QStringLiteral("Pausing")));
        QVERIFY(guest.click(QStringLiteral("Continue game")));
        QVERIFY(host.waitForText(QStringLiteral("Resuming in")));
        for (Game *game : {&host, &guest}) {
            const int pausedY = game->latest().tracked[0].y();
            QVERIFY(game->waitFor([&](const Frame &f) { return f.tracked[0].y() < pausedY; }));
        }

        // Both drop their blocks until the stack reaches the top.
        bool shot = false;
        QVERIFY(waitUntil(
            [&] {
                host.key(XK_space);
                guest.key(XK_space);
                if (!shot && host.latest().landedCells() >= 24)
                    shot = host.saveReadmeShot(QStringLiteral("screenshot-game"));
                return host.latest().shows(QStringLiteral("GAME OVER")) &&
                       guest.latest().shows(QStringLiteral("GAME OVER"));
            },
            60000));
        QVERIFY(shot);
        // The same landed cells on both screens.
        QVERIFY(waitUntil([&] { return host.latest().field == guest.latest().field; }));
        QVERIFY(host.latest().landedCells() > 20);
    }
};

QTEST_GUILESS_MAIN(TestNetwork)
#include "tst_network.moc"
