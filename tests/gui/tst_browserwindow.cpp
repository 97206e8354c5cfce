// The server browser end to end in the game's shown window: a fake master
// server on loopback lists three real dedicated servers and a fake one of
// another version; the Client probes them, the window shows them, sorts and
// filters them by keys, and a click on a row joins the server, through the
// password prompt, into its lobby.

#include "GameWindow.h"
#include "MasterFakes.h"
#include "OwnDisplay.h"
#include "menus/EntryRects.h"
#include "model/GameConstants.h"
#include "server/ServerTestSupport.h"

#include <QApplication>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

using namespace server_test;

namespace {

QStringList pageNames(const GLWidget &w)
{
    QStringList names;
    for (const ServerData *s : w.serverList.pageServers)
        names << s->getName();
    return names;
}

} // namespace

class TestBrowserWindow : public QObject
{
    Q_OBJECT

private slots:
    void listSortFilterAndJoin()
    {
        // Three dedicated servers, one with a password.
        DedicatedProcess alpha, bravo, charlie;
        const int alphaPort = alpha.startOnFreePort("General\\Name=Alpha\nGeneral\\Ranked=false\n");
        const int bravoPort = bravo.startOnFreePort(
            "General\\Name=Bravo\nGeneral\\UsePassword=true\nGeneral\\Password=sesame\n");
        const int charliePort =
            charlie.startOnFreePort("General\\Name=Charlie\nGeneral\\Ranked=false\n");
        QVERIFY(alphaPort && bravoPort && charliePort);
        masterfakes::FakePeer delta;
        delta.handler = [](masterfakes::FakePeer *self, const masterfakes::Received &r) {
            masterfakes::ServerInfo info;
            info.version = "Beta 0.10";
            info.players = 1;
            info.name = "Delta";
            if (r.message.getType() == "CIN")
                self->reply(r, "SIN",
                            masterfakes::sinContent(info, MasterProtocol::defaultSigningSuffix()));
        };
        masterfakes::FakePeer master;
        const QString list = QStringList{"127.0.0.1:" + QString::number(alphaPort),
                                         "127.0.0.1:" + QString::number(bravoPort),
                                         "127.0.0.1:" + QString::number(charliePort),
                                         "127.0.0.1:" + QString::number(delta.port())}
                                 .join(' ');
        // It answers every request it reads, later than the resend interval:
        // the request is repeated before the list comes, and the repeat is
        // answered too. One list is taken.
        int lists = 0;
        master.handler = [list, &lists](masterfakes::FakePeer *self,
                                        const masterfakes::Received &r) {
            if (r.message.getType() == "CLS")
                QTimer::singleShot(Timing().resendInterval * 6 / 5, self, [self, r, list, &lists] {
                    self->reply(r, "MLS", list);
                    ++lists;
                });
        };

        QTemporaryDir dir;
        writeWindowSettings(dir.path(), {{"Client/Player1/Name", "Tester"}});
        {
            QSettings masterIni(dir.filePath("masterserver.ini"), QSettings::IniFormat);
            masterIni.setValue("Master/General/Address", "127.0.0.1");
            masterIni.setValue("Master/General/Port", master.port());
        }
        GameWindow game(dir.path(), {{800, 600, 32, 60}}, false);
        QVERIFY(game.show());
        QTRY_VERIFY(game.widget().hasFocus());
        QWindow *handle = game.handle();
        GLWidget &w = game.widget();
        auto keys = [handle](std::initializer_list<Qt::Key> list) {
            for (const Qt::Key key : list)
                QTest::keyClick(handle, key);
        };

        // Multiplayer, "Join (serverlist)": the list is asked for and probed.
        keys({Qt::Key_Down, Qt::Key_Return, Qt::Key_Down, Qt::Key_Return});
        QCOMPARE(w.stack.top(), GuiServerlist);
        QCOMPARE(w.currentEntry, 9);
        QTRY_COMPARE_WITH_TIMEOUT(w.serverList.servers.size(), 4, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(w.masterResult, 3, 5000);
        QVERIFY(!w.waitingForMaster);
        QVERIFY(master.count("CLS") >= 2);
        QTRY_COMPARE(lists, master.count("CLS"));

        // "Name" twice: by name, then the other way round. The other version
        // is shown but is no row entry.
        keys({Qt::Key_Return, Qt::Key_Return});
        QCOMPARE(pageNames(w), (QStringList{"Delta", "Charlie", "Bravo", "Alpha"}));
        QCOMPARE(w.serverList.joinableServers.size(), 3);
        w.grabFramebuffer();
        QVERIFY(w.entryRects.rectOf(15).isValid() && !w.entryRects.rectOf(16).isValid());

        // Up to the password filter, "Yes": only the server that wants one,
        // and the filters are stored.
        keys({Qt::Key_Up, Qt::Key_Up, Qt::Key_Up, Qt::Key_Up, Qt::Key_Up});
        QCOMPARE(w.currentEntry, 1);
        keys({Qt::Key_Return});
        QCOMPARE(pageNames(w), QStringList{"Bravo"});
        QCOMPARE(game.client.getLastFilter(), 4);
        // Written in the background.
        QTRY_COMPARE(QSettings(dir.filePath("settings.ini"), QSettings::IniFormat)
                         .value("Cache/General/Filter")
                         .toInt(),
                     4);

        // A click on its row joins it; it asks for the password.
        w.grabFramebuffer();
        const QRect row = w.entryRects.rectOf(13);
        QVERIFY(row.isValid());
        QTest::mouseClick(handle, Qt::LeftButton, Qt::NoModifier, row.center());
        QTRY_COMPARE_WITH_TIMEOUT(w.stack.top(), GuiPasswordMenu, 10000);
        QCOMPARE(w.currentEntry, 0);

        keys({Qt::Key_Return});
        QCOMPARE(w.stack.top(), GuiPassword);
        for (const QChar c : QStringLiteral("sesame"))
            QTest::keyClick(handle, Qt::Key(Qt::Key_A + (c.unicode() - 'a')), Qt::NoModifier);
        keys({Qt::Key_Return});
        QCOMPARE(w.promptPassword, QString("sesame"));
        const QImage prompt = w.grabFramebuffer();
        QVERIFY(!prompt.isNull());
        keys({Qt::Key_Down, Qt::Key_Return});
        QVERIFY(w.promptPassword.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(w.stack.base(), GuiLobby, 15000);
        QCOMPARE(game.client.getStatus(), GamePlayer::Connected);
        QTRY_VERIFY(!bravo.lines().filter(QStringLiteral("New player 'Tester'")).isEmpty());
        QVERIFY(alpha.lines().filter(QStringLiteral("New player")).isEmpty());

        // The entries stay the widget's until it goes.
        QCOMPARE(w.serverList.servers.size(), 4);
    }
};

BRIKWERK_OWN_DISPLAY_MAIN(TestBrowserWindow, 1280, 1024)
#include "tst_browserwindow.moc"
