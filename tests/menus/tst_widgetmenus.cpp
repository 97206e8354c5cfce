// The menus inside the widget: its drawers paint the screens, the screens'
// signals come out as the widget's, the widget's state stack, hit
// rectangles and values are what the screens use, and the intro runs on the
// widget's video timer and sound channels.

#include "PaintSupport.h"
#include "SignalLog.h"
#include "TextRecorder.h"
#include "gui/GuiFakes.h"

#include "client/Client.h"
#include "gui/GLWidget.h"
#include "gui/SoundChannels.h"
#include "gui/WidgetMenus.h"
#include "menus/Palette.h"
#include "model/GameConstants.h"
#include "model/GamePlayer.h"
#include "network/ServerData.h"

#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

struct Rig
{
    explicit Rig(bool intro = false) : Rig(settingsOfTheRig(intro)) {}

    static GuiSettings settingsOfTheRig(bool intro)
    {
        GuiSettings settings;
        settings.showIntro = intro;
        settings.port = 28100;
        settings.enableStatsSP = false;
        return settings;
    }

    explicit Rig(const GuiSettings &settings)
    {
        GLWidget::Services services;
        services.clock = &clock;
        services.soundSinks = fakeSoundSinks(&sinks);
        services.animate = false;
        widget = std::make_unique<GLWidget>(nullptr, settings, 640, 480, services);
        widget->menus->resize(640, 480);
    }

    QImage paint(void (GLWidget::*drawer)(QPainter &))
    {
        QImage image = canvas(widget->size());
        QPainter painter(&image);
        (widget.get()->*drawer)(painter);
        return image;
    }

    // The texts a drawer draws, where and how.
    RecordedTexts texts(void (GLWidget::*drawer)(QPainter &))
    {
        TextRecorder recorder(widget->size());
        QPainter painter(&recorder);
        (widget.get()->*drawer)(painter);
        painter.end();
        return recorder.recorded;
    }

    // A press or a move of the pointer, as the window system delivers it.
    void mouse(QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::LeftButton)
    {
        QMouseEvent event(type, pos, widget->mapToGlobal(pos), button,
                          type == QEvent::MouseMove ? Qt::NoButton : button, Qt::NoModifier);
        QCoreApplication::sendEvent(widget.get(), &event);
    }

    FakeClock clock;
    QList<FakeSoundSink *> sinks;
    std::unique_ptr<GLWidget> widget;
};

QList<int> registered(const EntryRects &rects)
{
    QList<int> entries;
    for (const EntryRects::Entry &e : rects.all())
        entries << e.entry;
    return entries;
}

} // namespace

class TestWidgetMenus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        QDir::setCurrent(dir.path());
    }

    // What the screens emit is what the main window connects: the widget's signals.
    void signalsOfTheWidget_data()
    {
        QTest::addColumn<QList<GuiState>>("pushes");
        QTest::addColumn<bool>("host");
        QTest::addColumn<int>("entry");
        QTest::addColumn<QStringList>("emitted");
        QTest::addColumn<QList<GuiState>>("states");
        using S = QList<GuiState>;
        QTest::newRow("Singleplayer")
            << S{} << false << 0 << QStringList{"menuMainHost(,28100,1,true,false,false,true,)"}
            << S{GuiMainMenu, GuiMessage};
        QTest::newRow("Exit program")
            << S{} << false << 5 << QStringList{"menuMainClose()"} << S{GuiMainMenu};
        QTest::newRow("Local") << S{GuiSplitscreenMenu} << false << 0
                               << QStringList{"menuMainHost(,28100,2,true,true,false,true,)"}
                               << S{GuiMainMenu, GuiSplitscreenMenu, GuiMessage};
        QTest::newRow("Join (serverlist)")
            << S{GuiMultiplayerMenu} << false << 1 << QStringList{"getServerlist()"}
            << S{GuiMainMenu, GuiMultiplayerMenu, GuiServerlist};
        QTest::newRow("Continue game")
            << S{GuiGameMenu} << false << 0 << QStringList{"setMenuOpen(false)"} << S{GuiGame};
        QTest::newRow("Restart game")
            << S{GuiGameMenu} << true << 1 << QStringList{"menuGameRestart()"} << S{GuiGame};
        QTest::newRow("Exit game")
            << S{GuiGameMenu} << false << 2 << QStringList{"menuGameDisconnect()"} << S{GuiGame};
        QTest::newRow("in-game Exit program")
            << S{GuiGameMenu} << false << 5 << QStringList{"menuGameClose()"} << S{GuiGame};
    }
    void signalsOfTheWidget()
    {
        QFETCH(QList<GuiState>, pushes);
        QFETCH(bool, host);
        QFETCH(int, entry);
        QFETCH(QStringList, emitted);
        QFETCH(QList<GuiState>, states);
        Rig rig;
        GLWidget &w = *rig.widget;
        w.host = host;
        if (!pushes.isEmpty() && pushes.first() == GuiGameMenu)
            w.setBaseState(GuiGame, QString());
        for (GuiState state : pushes)
            w.pushGuiState(state, true);
        SignalLog log(&w);
        auto *menu = qobject_cast<MenuScreen *>(w.menus->screens.screenFor(w.stack.top()));
        QVERIFY(menu);
        menu->activate(entry, false);
        QCOMPARE(log.emitted(), emitted);
        QCOMPARE(w.stack.guiStates, states);
    }

    // Back from a sub menu: the main menu starts on "Singleplayer" again,
    // whichever entry opened the sub menu.
    void backStartsOver()
    {
        Rig rig;
        GLWidget &w = *rig.widget;
        w.currentEntry = 1;
        w.menus->screens.mainMenu.activate(1, false);
        QCOMPARE(w.currentEntry, 0);
        w.currentEntry = 3;
        QVERIFY(w.menus->screens.multiplayerMenu.keyPressed(Qt::Key_Return));
        QCOMPARE(w.stack.guiStates, QList<GuiState>{GuiMainMenu});
        QCOMPARE(w.currentEntry, 0);
    }

    // The drawers paint into the widget's hit rectangles, in order; applying
    // a state empties them.
    void drawersRegister()
    {
        Rig rig;
        GLWidget &w = *rig.widget;
        const QImage image = rig.paint(&GLWidget::drawMainMenu);
        QCOMPARE(registered(w.entryRects), (QList<int>{0, 1, 2, 3, 4, 5, 6}));
        QCOMPARE(inkColour(image, w.entryRects.rectOf(0)), Palette::entryCurrent);
        QCOMPARE(inkColour(image, w.entryRects.rectOf(6)), Palette::entryNormal);
        const QPoint onOptions = w.entryRects.rectOf(4).center();
        QVERIFY(w.menus->screens.mainMenu.mouseMoved(onOptions));
        QCOMPARE(w.currentEntry, 4);
        QVERIFY(w.menus->screens.mainMenu.mousePressed(onOptions, Qt::LeftButton));
        QCOMPARE(w.stack.guiStates, (QList<GuiState>{GuiMainMenu, GuiOptions}));
        QVERIFY(w.entryRects.isEmpty());
        QCOMPARE(w.currentEntry, 0);
    }

    void background()
    {
        Rig rig;
        GLWidget &w = *rig.widget;
        w.setBaseState(GuiLobby, QString());
        w.pushGuiState(GuiGameMenu, true);
        w.blinkCounter = 0;
        const QImage image = rig.paint(&GLWidget::drawBackground);
        QCOMPARE(image.pixelColor(10, 400), Palette::backgroundFill);
        QCOMPARE(image.pixelColor(611, 35), QColor(Qt::white));
    }

    // The in-game "Highscore" counts the widget's players; the table's page
    // stays within 1-4.
    void highscorePage()
    {
        Rig rig;
        GLWidget &w = *rig.widget;
        w.setBaseState(GuiGame, QString());
        w.pushGuiState(GuiGameMenu, true);
        for (int key : {10, 11, 20, 30, 40, 50})
            w.players.playersByKey.insert(key, nullptr);
        w.menus->screens.gameMenu.activate(3, false);
        QCOMPARE(w.menus->screens.highscore.page(), 4);
        QCOMPARE(w.stack.top(), GuiHighscore);
    }

    // A new list request waits for the master server, and the answer that
    // ends the wait stops the blinking.
    void serverlistRequest()
    {
        Rig rig;
        GLWidget &w = *rig.widget;
        w.pushGuiState(GuiMultiplayerMenu, true);
        w.masterResult = 3;
        w.serverList.sortColumn = 2;
        w.serverList.serverPage = 3;
        QSignalSpy request(&w, &GLWidget::getServerlist);
        w.menus->screens.multiplayerMenu.activate(1, false);
        QCOMPARE(request.size(), 1);
        QCOMPARE(w.masterResult, 0);
        QCOMPARE(w.serverList.sortColumn, -1);
        QCOMPARE(w.serverList.serverPage, 1);
        QVERIFY(w.blinkTimer.isActive());
        QCOMPARE(w.currentEntry, 9);
        w.processMasterserverResult(MasterserverResult::NoMasterserver);
        QVERIFY(!w.blinkTimer.isActive());
    }

    // Entries from the Client belong to the widget: taken from their link,
    // filed under the server-list mutex (a locked mutex would hang here),
    // freed with the widget. Every change of the lists makes the browser
    // register its rectangles anew; a refilter stores the filters and ends
    // the busy sign.
    void serverListOfTheWidget()
    {
        auto rig = std::make_unique<Rig>();
        GLWidget &w = *rig->widget;
        w.pushGuiState(GuiMultiplayerMenu, true);
        w.menus->screens.multiplayerMenu.activate(1, false);
        auto link = std::make_unique<QObject>();
        QPointer<ServerData> entry = new ServerData(applicationVersion, "10.0.0.3", "Den", 27403,
                                                    false, false, 0, 4, 20, QString(), link.get());
        w.entryRects.add(QRect(0, 0, 9, 9), 4);
        w.addServer(entry);
        QVERIFY(w.entryRects.isEmpty());
        QCOMPARE(w.serverList.pageServers, QList<ServerData *>{entry.data()});
        QVERIFY(w.serverListMutex.tryLock());
        w.serverListMutex.unlock();
        link.reset();
        QVERIFY(entry);

        QSignalSpy stored(&w, &GLWidget::setLastFilter);
        w.serverList.filterPlayers = 0;
        w.menus->filterServerlist();
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.at(0).at(0).toInt(), 32);
        QVERIFY(w.serverList.pageServers.isEmpty());
        QVERIFY(!w.waitingForMaster);
        QVERIFY(!w.blinkTimer.isActive());

        rig.reset();
        QVERIFY(!entry);
    }

    // A server name or an address written into settings.ini by hand, longer
    // than its field takes when typed, comes to its form through the Client
    // as the game reads it: drawn elided in its column, handed on whole by
    // "Host" or "Connect".
    void longStoredValues_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("form");   // the Multiplayer menu's entry that opens it
        QTest::addColumn<int>("button"); // "Host" or "Connect"
        QTest::addColumn<QString>("emitted");
        // Thirty capitals M: wider than the column, which holds 18 W.
        const QString name(30, QLatin1Char('M'));
        const QString address = QStringLiteral("brikwerk-game-server.lan.example.org.net:27500");
        QTest::newRow("a server name of 30")
            << "Server/General/Name" << name << 0 << 6
            << "menuMainHost(" + name + ",27403,4,false,false,true,false,P)";
        QTest::newRow("a host name of 40 with its port")
            << "Cache/General/IP" << address << 2 << 1
            << "menuMainJoin(false," + address + ",true,)";
    }
    void longStoredValues()
    {
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(int, form);
        QFETCH(int, button);
        QFETCH(QString, emitted);
        {
            QSettings file(QStringLiteral("settings.ini"), QSettings::IniFormat);
            file.clear();
            file.setValue(key, stored);
        }
        GuiSettings settings = GuiSettings::from(Client());
        settings.showIntro = false;
        Rig rig(settings);
        GLWidget &w = *rig.widget;
        w.pushGuiState(GuiMultiplayerMenu, true);
        w.menus->screens.multiplayerMenu.activate(form, false);
        const RecordedTexts drawn =
            rig.texts(form == 0 ? &GLWidget::drawHostMenu : &GLWidget::drawJoinMenu);
        const QChar ellipsis(0x2026);
        QStringList elided;
        for (const QString &text : drawn.texts())
            if (text.endsWith(ellipsis) && stored.startsWith(text.chopped(1)))
                elided << text;
        QVERIFY2(elided.size() == 1, qPrintable(drawn.texts().join(" | ")));
        QCOMPARE(drawn.count(stored), 0);

        SignalLog log(&w);
        auto *menu = qobject_cast<MenuScreen *>(w.menus->screens.screenFor(w.stack.top()));
        QVERIFY(menu);
        menu->activate(button, false);
        QCOMPARE(log.emitted(), QStringList{emitted});
    }

    // The pointer on the drawn forms: the host form's name is edited, a
    // press on the field changes nothing, one beside it ends the edit with
    // the first entry current.
    void hostFormByMouse()
    {
        Rig rig;
        GLWidget &w = *rig.widget;
        w.pushGuiState(GuiMultiplayerMenu, true);
        w.menus->screens.multiplayerMenu.activate(0, false);
        rig.paint(&GLWidget::drawHostMenu);
        const QRect name = w.entryRects.rectOf(0);
        const QRect ranked = w.entryRects.rectOf(1);
        rig.mouse(QEvent::MouseMove, ranked.center());
        QCOMPARE(w.currentEntry, 1);
        rig.mouse(QEvent::MouseButtonPress, name.center());
        QCOMPARE(w.stack.top(), GuiHostName);
        QCOMPARE(w.currentEntry, 0);
        QVERIFY(w.blinkTimer.isActive());

        rig.paint(&GLWidget::drawHostMenu);
        QCOMPARE(w.entryRects.size(), 1);
        rig.mouse(QEvent::MouseMove, ranked.center());
        QCOMPARE(w.currentEntry, 0);
        rig.mouse(QEvent::MouseButtonPress, name.center());
        QCOMPARE(w.stack.top(), GuiHostName);
        rig.mouse(QEvent::MouseButtonPress, ranked.center());
        QCOMPARE(w.stack.top(), GuiHostMenu);
        QCOMPARE(w.currentEntry, 0);
        QVERIFY(!w.blinkTimer.isActive());
    }

    // The browser by the pointer: a right click steps a filter backwards,
    // a click on a row joins its server; rows of another version take no
    // click.
    void browserByMouse()
    {
        Rig rig;
        GLWidget &w = *rig.widget;
        w.pushGuiState(GuiSplitscreenMenu, true);
        w.menus->screens.splitscreenMenu.activate(2, false);
        w.processMasterserverResult(MasterserverResult::ServersFound);
        auto entry = [](const QString &version, int port) {
            return new ServerData(version, "10.0.0.4", "Den", port, false, false, 1, 4, 20,
                                  QString(), nullptr);
        };
        w.addServer(entry("Beta 0.10", 5000));
        w.addServer(entry(applicationVersion, 5001));
        rig.paint(&GLWidget::drawServerlist);
        QCOMPARE(w.entryRects.rectOf(14), QRect());

        rig.mouse(QEvent::MouseButtonPress, w.entryRects.rectOf(3).center(), Qt::RightButton);
        QCOMPARE(w.serverList.filterPlayers, 2);
        QVERIFY(w.entryRects.isEmpty());
        rig.paint(&GLWidget::drawServerlist);
        rig.mouse(QEvent::MouseButtonPress, w.entryRects.rectOf(3).center());
        QCOMPARE(w.serverList.filterPlayers, -1);

        rig.paint(&GLWidget::drawServerlist);
        const QRect row = w.entryRects.rectOf(13);
        QVERIFY(row.isValid());
        // The grey row above it is no entry.
        rig.mouse(QEvent::MouseButtonPress, row.center() - QPoint(0, row.height() + 2));
        QCOMPARE(w.stack.top(), GuiServerlist);
        QSignalSpy joins(&w, &GLWidget::menuMainJoin);
        rig.mouse(QEvent::MouseButtonPress, row.center());
        QCOMPARE(joins.size(), 1);
        QCOMPARE(joins.at(0),
                 (QList<QVariant>{true, QString("10.0.0.4:5001"), false, QString()}));
        QVERIFY(joins.at(0).at(3).toString().isNull());
        QCOMPARE(w.stack.top(), GuiMessage);
    }

    // A late answer of the master server ends the browser's wait, but the
    // blink timer goes on where it blinks the pause sign or a text cursor.
    void lateMasterAnswer_data()
    {
        QTest::addColumn<QList<GuiState>>("states");
        QTest::addColumn<bool>("blinking");
        using S = QList<GuiState>;
        QTest::newRow("browser") << S{GuiMainMenu, GuiMultiplayerMenu, GuiServerlist} << false;
        QTest::newRow("in-game menu") << S{GuiLobby, GuiGameMenu} << true;
        QTest::newRow("host name") << S{GuiMainMenu, GuiMultiplayerMenu, GuiHostMenu, GuiHostName}
                                   << true;
    }
    void lateMasterAnswer()
    {
        QFETCH(QList<GuiState>, states);
        QFETCH(bool, blinking);
        Rig rig;
        GLWidget &w = *rig.widget;
        w.setBaseState(states.first(), QString());
        for (qsizetype i = 1; i < states.size(); ++i)
            w.pushGuiState(states.at(i), true);
        w.processMasterserverResult(MasterserverResult::ServersFound);
        QVERIFY(w.waitingForMaster && w.blinkTimer.isActive());
        w.processMasterserverResult(MasterserverResult::ListExhausted);
        QVERIFY(!w.waitingForMaster);
        QCOMPARE(w.masterResult, 3);
        QCOMPARE(w.blinkTimer.isActive(), blinking);
    }

    // The intro on the widget's timer and sound channels: the land sound at
    // 99 and 199, the point sound at 300, then the main menu.
    void introOnTheWidget()
    {
        Rig rig(true);
        GLWidget &w = *rig.widget;
        QCOMPARE(w.stack.guiStates, QList<GuiState>{GuiIntro});
        QCOMPARE(rig.sinks.size(), 3);
        QList<QPair<int, int>> heard; // frame, channel
        int ticks = 0;
        while (w.stack.base() == GuiIntro && ticks < 1000) {
            const int frame = w.introFrame;
            QList<qsizetype> before;
            for (FakeSoundSink *sink : rig.sinks)
                before << sink->started.size();
            QMetaObject::invokeMethod(&w.videoTimer, "timeout");
            ++ticks;
            for (int c = 0; c < 3; ++c) {
                if (rig.sinks.at(c)->started.size() != before.at(c)) {
                    heard.append({frame, c});
                    rig.sinks.at(c)->finish();
                }
            }
        }
        QCOMPARE(ticks, 402);
        QCOMPARE(heard, (QList<QPair<int, int>>{{99, SoundChannels::Land},
                                                {199, SoundChannels::Land},
                                                {300, SoundChannels::Point}}));
        QCOMPARE(w.stack.guiStates, QList<GuiState>{GuiMainMenu});
        QVERIFY(!w.videoTimer.isActive());
    }

    // "About": the credits replace the main menu and run on the widget's timer.
    void aboutAndBack()
    {
        Rig rig;
        GLWidget &w = *rig.widget;
        w.menus->screens.mainMenu.activate(6, false);
        QCOMPARE(w.stack.guiStates, QList<GuiState>{GuiCredits});
        QCOMPARE(w.introFrame, 0);
        QVERIFY(w.videoTimer.isActive());
        w.playVideo();
        QCOMPARE(w.introFrame, 1);
        QVERIFY(w.menus->screens.credits.keyPressed(Qt::Key_Escape));
        QCOMPARE(w.stack.guiStates, QList<GuiState>{GuiMainMenu});
        QVERIFY(!w.videoTimer.isActive());
    }

private:
    QTemporaryDir dir;
};

QTEST_MAIN(TestWidgetMenus)
#include "tst_widgetmenus.moc"
