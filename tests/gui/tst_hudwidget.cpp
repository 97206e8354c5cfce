// The widget's head-up display as the Client drives it, before the widget is
// ever shown: the player list slots with the kick marks they discard and
// the current mark they keep on the list, the chat slots with their sounds
// and reset, and the overlay painted in the frame's order over the lobby,
// the game, the chat input and the message screen.

#include "GuiFakes.h"
#include "menus/TextRecorder.h"

#include "gui/GLWidget.h"
#include "gui/SoundChannels.h"
#include "gui/WidgetMenus.h"
#include "model/GamePlayer.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

using Status = GamePlayer::PlayerStatus;

// Reaches the frame's overlay.
class Widget : public GLWidget
{
public:
    using GLWidget::GLWidget;
    using GLWidget::paintOverlay;
};

struct Rig
{
    explicit Rig(bool playSounds = true)
    {
        GuiSettings settings;
        settings.showIntro = false;
        settings.playSounds = playSounds;
        settings.showFPS = true;
        settings.name1 = "Ann";
        settings.name2 = "Bea";
        GLWidget::Services services;
        services.clock = &clock;
        services.soundSinks = fakeSoundSinks(&sinks);
        services.animate = false;
        widget = std::make_unique<Widget>(nullptr, settings, 640, 480, services);
        widget->resize(640, 480);
        widget->menus->resize(640, 480);
    }

    // This client (connection 1) in a lobby or game of four places.
    void enter(GuiState base, bool host, bool splitscreen = false, int places = 4)
    {
        widget->resetGui(true, places, splitscreen, host, false, 1);
        widget->setBaseState(base, QStringLiteral("Press 'r' when you are ready."));
    }

    // The server's list: Ann (own), Cid and Dan of connection 2, Eve of 3.
    void list()
    {
        widget->updatePlayerlist(
            {1, 2, 2, 3}, {"Ann", "Cid", "Dan", "Eve"}, {0, -9, 2, 3},
            {GamePlayer::Connected, GamePlayer::Ready, GamePlayer::Ready, GamePlayer::Connected});
    }

    RecordedTexts paint()
    {
        TextRecorder recorder(widget->size());
        QPainter painter(&recorder);
        widget->paintOverlay(painter);
        painter.end();
        return recorder.recorded;
    }

    int userSounds() const
    {
        return int(sinks.at(SoundChannels::User)->started.size()) +
               widget->sounds->pendingReplays[SoundChannels::User];
    }

    FakeClock clock;
    QList<FakeSoundSink *> sinks;
    std::unique_ptr<Widget> widget;
};

} // namespace

class TestHudWidget : public QObject
{
    Q_OBJECT

private slots:
    // While the host's marks are in use a new list or a leaving player
    // discards the registered marks (their rows move); elsewhere the
    // rectangles of the screen on top stay.
    void marksDiscarded_data()
    {
        QTest::addColumn<int>("base");
        QTest::addColumn<bool>("host");
        QTest::addColumn<bool>("tab");
        QTest::addColumn<bool>("splitscreen");
        QTest::addColumn<int>("places");
        QTest::addColumn<bool>("discarded");
        QTest::newRow("host's lobby") << int(GuiLobby) << true << false << false << 4 << true;
        QTest::newRow("lobby of a guest") << int(GuiLobby) << false << false << false << 4 << false;
        QTest::newRow("host's game with Tab") << int(GuiGame) << true << true << false << 4 << true;
        QTest::newRow("host's game") << int(GuiGame) << true << false << false << 4 << false;
        QTest::newRow("local splitscreen game")
            << int(GuiLobby) << true << false << true << 2 << false;
    }
    void marksDiscarded()
    {
        QFETCH(int, base);
        QFETCH(bool, host);
        QFETCH(bool, tab);
        QFETCH(bool, splitscreen);
        QFETCH(int, places);
        QFETCH(bool, discarded);
        Rig rig;
        GLWidget &w = *rig.widget;
        rig.enter(GuiState(base), host, splitscreen, places);
        w.tabHeld = tab;
        w.entryRects.add(QRect(0, 0, 10, 10), 0);
        rig.list();
        QCOMPARE(w.entryRects.isEmpty(), discarded);
        w.entryRects.clear();
        w.entryRects.add(QRect(0, 0, 10, 10), 0);
        w.removePlayer(3);
        QCOMPARE(w.entryRects.isEmpty(), discarded);
        // A refused list changes nothing, the marks included.
        w.entryRects.add(QRect(0, 0, 10, 10), 0);
        w.updatePlayerlist({1, 2}, {"Ann", "Cid"}, {0, 1}, {GamePlayer::Ready, GamePlayer::Ready});
        QVERIFY(!w.entryRects.isEmpty());
        QCOMPARE(w.players.playerSlots.value(0)->status, int(GamePlayer::Connected));
    }

    // The current mark stays on the list as it shrinks; with only local
    // players there is none.
    void currentMark()
    {
        Rig rig;
        GLWidget &w = *rig.widget;
        rig.enter(GuiLobby, true);
        rig.list();
        QCOMPARE(w.players.kickCount, 2);
        w.currentEntry = 1;
        w.removePlayer(3);
        QCOMPARE(w.players.kickCount, 1);
        QCOMPARE(w.currentEntry, 0);
        w.removePlayer(2);
        QCOMPARE(w.players.kickCount, 0);
        QCOMPARE(w.currentEntry, -1);
        // The Client's reset empties the view.
        QPointer<GamePlayer> own = w.players.playerSlots.value(0);
        w.resetGui(true, 4, false, true, false, 1);
        QVERIFY(own.isNull());
        QVERIFY(w.players.playerSlots.isEmpty());
    }

    // The lobby as the host sees it: the full panel with its marks, which
    // the frame registers and a click then chooses; the score and time
    // boxes; the hint below the panel; and a chat line.
    void hostsLobby()
    {
        Rig rig;
        GLWidget &w = *rig.widget;
        rig.enter(GuiLobby, true);
        rig.list();
        w.updatePinglist({1, 2, 3}, {5, 40, 80});
        w.displayChatMessage(1, "hello");
        w.displayChatMessage(-3, "Eve joined.");
        const RecordedTexts texts = rig.paint();
        for (const char *text :
             {"Ann", "Cid", "Dan", "Eve", "Auto", "Waiting", "Ready", "40", "80", "Score:", "0",
              "Time:", "00:00:00", "Press 'r' when you are ready.", "[Cid] hello",
              "Notice: Eve joined."})
            QVERIFY2(texts.count(text) >= 1, qPrintable(text));
        QCOMPARE(texts.count("[X]"), 2);
        QCOMPARE(texts.count("FPS"), 0);
        // Newest chat line at the bottom.
        QVERIFY(texts.find("Notice: Eve joined.").baseline.y() >
                texts.find("[Cid] hello").baseline.y());
        // The marks are registered by the frame; a click kicks the connection.
        QCOMPARE(w.entryRects.size(), 2);
        QSignalSpy kicks(&w, &GLWidget::changedKick);
        const QRect second = w.entryRects.rectOf(1);
        QMouseEvent press(QEvent::MouseButtonPress, second.center(), w.mapToGlobal(second.center()),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&w, &press);
        QCOMPARE(kicks.count(), 1);
        QCOMPARE(kicks.first().first().toInt(), 3);
    }

    // In the game: the compact panel, the frame rate, the estimated score
    // (points of cleared rows plus whole seconds) and the play time.
    void game()
    {
        Rig rig;
        GLWidget &w = *rig.widget;
        rig.enter(GuiGame, false);
        rig.list();
        w.startPlayTime();
        rig.clock.now += 125000;
        w.updateFPS();
        w.setScore(30, true);
        const RecordedTexts texts = rig.paint();
        QVERIFY(texts.count("155") == 1);
        QVERIFY(texts.count("00:02:05") == 1);
        QCOMPARE(texts.count("Color:"), 0);
        QCOMPARE(texts.count("[X]"), 0);
        QCOMPARE(texts.count("0 FPS"), 1);
    }

    // The chat slot: notices, errors and chat lines of a player; a join or
    // leave plays the user sound when sounds are on.
    void chatLines_data()
    {
        QTest::addColumn<int>("playerId");
        QTest::addColumn<bool>("sounds");
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("userSounds");
        QTest::newRow("joined") << -3 << true << "Notice: text" << 1;
        QTest::newRow("left") << -4 << true << "Notice: text" << 1;
        QTest::newRow("left, sounds off") << -4 << false << "Notice: text" << 0;
        QTest::newRow("stats uploaded") << -1 << true << "Notice: text" << 0;
        QTest::newRow("stats failed") << -2 << true << "Error: text" << 0;
        QTest::newRow("-5") << -5 << true << QString() << 0;
        QTest::newRow("slot 1") << 1 << true << "[Cid] text" << 0;
        QTest::newRow("an empty slot") << 3 << true << QString() << 0;
        QTest::newRow("a slot past the list") << 1000 << true << QString() << 0;
    }
    void chatLines()
    {
        QFETCH(int, playerId);
        QFETCH(bool, sounds);
        QFETCH(QString, line);
        QFETCH(int, userSounds);
        Rig rig(sounds);
        GLWidget &w = *rig.widget;
        rig.enter(GuiLobby, false);
        w.updatePlayerlist({1, 2, -1, -1}, {"Ann", "Cid", "", ""}, {0, 1, -1, -1},
                           {GamePlayer::Ready, GamePlayer::Ready, {}, {}});
        w.displayChatMessage(playerId, "text");
        const QList<GameChatMessage *> &lines = w.hud->chat.lines();
        QCOMPARE(lines.size(), line.isEmpty() ? 0 : 1);
        if (!line.isEmpty())
            QCOMPARE(lines.first()->getMessage(), line);
        QCOMPARE(rig.userSounds(), userSounds);
    }

    // Leaving a game empties the list and frees its lines; the frame then
    // draws no chat.
    void chatReset()
    {
        Rig rig;
        GLWidget &w = *rig.widget;
        rig.enter(GuiLobby, false);
        w.displayChatMessage(-1, "one");
        w.displayChatMessage(-1, "two");
        QPointer<GameChatMessage> line = w.hud->chat.lines().first();
        w.resetChat();
        QVERIFY(line.isNull());
        QCOMPARE(rig.paint().count("Notice: two"), 0);
    }

    // A chat line goes when its time is up, on a still lobby too: the
    // expiry timer removes it without a frame being drawn (its timeout then
    // brings the frame that no longer shows it); a timer that comes early
    // removes nothing and waits for the rest.
    void chatLineGoesOnTime()
    {
        Rig rig;
        GLWidget &w = *rig.widget;
        rig.enter(GuiLobby, false);
        const qint64 start = rig.clock.now;
        w.displayChatMessage(-1, "first");
        QPointer<GameChatMessage> first = w.hud->chat.lines().first();
        rig.clock.now += 5000;
        w.displayChatMessage(-1, "second");
        QTimer &expiry = w.hud->chatExpiry;
        QVERIFY(expiry.isActive());
        QVERIFY(expiry.isSingleShot());
        QCOMPARE(expiry.interval(), 10001);

        // The first line's time is up; the timer falls due.
        rig.clock.now = start + 15001;
        expiry.start(0);
        QTRY_VERIFY(first.isNull());
        QCOMPARE(w.hud->chat.lines().size(), 1);
        QCOMPARE(expiry.interval(), 5000);
        const RecordedTexts texts = rig.paint();
        QCOMPARE(texts.count("Notice: first"), 0);
        QCOMPARE(texts.count("Notice: second"), 1);

        rig.clock.now = start + 5000 + 14000;
        expiry.start(0);
        QTRY_COMPARE(expiry.interval(), 1001);
        QCOMPARE(w.hud->chat.lines().size(), 1);

        // Leaving the game empties the list: nothing is left to expire.
        w.resetChat();
        QVERIFY(!expiry.isActive());
    }

    // The chat input over the game: the typing player's name from the
    // player list (the options' name before the list names the player),
    // the line typed, and the chat list above it.
    void chatInput_data()
    {
        QTest::addColumn<bool>("listed");
        QTest::addColumn<QString>("line");
        QTest::newRow("listed") << true << "[Anna] gg";
        QTest::newRow("not listed yet") << false << "[Ann] gg";
    }
    void chatInput()
    {
        QFETCH(bool, listed);
        QFETCH(QString, line);
        Rig rig;
        GLWidget &w = *rig.widget;
        rig.enter(GuiGame, false);
        if (listed)
            w.updatePlayerlist({2, 1, -1, -1}, {"Cid", "Anna", "", ""}, {0, 1, -1, -1},
                               {GamePlayer::Playing, GamePlayer::Playing, {}, {}});
        w.displayChatMessage(-1, "earlier");
        w.openChatInput(Qt::Key_T);
        for (const QChar c : QStringLiteral("gg")) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_G, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(&w, &key);
        }
        const RecordedTexts texts = rig.paint();
        QCOMPARE(texts.count(line), 1);
        QCOMPARE(texts.count("Notice: earlier"), 1);
        QVERIFY(texts.find(line).baseline.y() > texts.find("Notice: earlier").baseline.y());
        QVERIFY(!w.chatLineStarts.isEmpty());
    }

    // The banner over the lobby, and the message screen with a connecting
    // text and with an error.
    void banners()
    {
        Rig rig;
        GLWidget &w = *rig.widget;
        w.pushGuiState(GuiMessage, true);
        w.setTopState(GuiMessage, "Connecting...");
        QCOMPARE(rig.paint().count("Connecting..."), 1);

        w.displayError("Server not found.", false);
        QCOMPARE(rig.paint().count("Server not found."), 1);

        Rig lobby;
        lobby.enter(GuiLobby, false);
        lobby.widget->displayMessage("Eve is ready.");
        lobby.widget->displayCountdown("Starting in 3...");
        const RecordedTexts texts = lobby.paint();
        QCOMPARE(texts.count("Starting in 3..."), 1);
        QCOMPARE(texts.count("Eve is ready."), 1);
        QCOMPARE(texts.count("Press 'r' when you are ready."), 0);
    }
};

QTEST_MAIN(TestHudWidget)
#include "tst_hudwidget.moc"
