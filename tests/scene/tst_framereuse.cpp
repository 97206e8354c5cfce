// Frames that keep what the last frame drew are the frames a full redraw
// gives, pixel for pixel: two game widgets on a real display go through the
// same changes, one keeping what it can of its last frame, the other drawing
// every frame whole, and each frame of the first, as drawn and as the X
// server shows it, is compared with the second's. The changes are those that must draw the scene
// again (blocks, camera, field width, quality, size, colours, pointers, split screen, what lies
// beneath, the error screen) and those of the overlay (the blinking marks, entries, texts, popups,
// the menu going).

#include "PictureCompare.h"
#include "XDrive.h"
#include "gui/GuiFakes.h"
#include "support/CellBox.h"

#include "client/Highscore.h"
#include "gui/GLWidget.h"
#include "gui/TextInput.h"
#include "gui/WidgetHud.h"
#include "menus/ChatOverlay.h"
#include "model/GameBlock.h"
#include "model/GameConstants.h"
#include "model/GameMovement.h"
#include "network/MessageContent.h"
#include "network/ServerData.h"

#include <QApplication>
#include <QDir>
#include <QOpenGLContext>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace {

using Frame = FrameReuse::Frame;
using Status = GamePlayer::PlayerStatus;

// The scene beneath the frames: a field of twelve columns with a row of
// landed boxes and a falling block, the player list of two players.
void enterField(GLWidget &w, GuiState base, bool splitscreen = false)
{
    w.resetGui(true, 2, splitscreen, true, false, 1);
    w.setFieldsizeX(12);
    auto *ground = new GameBlock(0, 0, 0, 12);
    for (int column = 0; column < 11; ++column)
        ground->boxes.append(support::cellBox(column % 6, column, 0, 12));
    w.processNewBlock(ground);
    w.processNewBlock(new GameBlock(1, 2, 6, 0, 800, 0, 12));
    w.updatePlayerlist(
        {1, 2, -1, -1}, {"Ann", "Bob", "", ""}, {1, 2, -1, -1},
        {Status::Playing, Status::Playing, Status::NotConnected, Status::NotConnected});
    w.setBaseState(base, QString());
}

enum class Start
{
    MenuOverLobby,  // the in-game menu over a lobby: its pause sign pulses
    MenuOverGame,   // the in-game menu over a paused game
    HostName,       // the host form, its name field edited (no scene)
    ChatOverLobby,  // the chat input open over a lobby
    BrowserWaiting, // the server browser waiting for the master server
};

struct Change
{
    const char *name;
    Start start;
    // What it does to a widget.
    std::function<void(GLWidget &)> apply;
    // How the frame after it is drawn by the widget that keeps frames.
    Frame frame;
};

// One step of a test: what it does to both widgets, how the widget that
// keeps frames draws the frame after it, and how much later on the clock.
struct Step
{
    const char *what;
    std::function<void(GLWidget &)> change;
    Frame frame;
    qint64 laterMs = 0;
};

void typeText(GLWidget &w, const QString &text)
{
    for (const QChar c : text) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(&w, &key);
    }
}

// A peer's chat line of letter pairs, Latin, Cyrillic and Greek in turn:
// each pair a text run of its own, none alike in lines 0 to 16 (about a
// hundred runs a line).
QString scriptPairs(int line)
{
    static constexpr std::pair<char16_t, int> alphabets[3] = {
        {u'a', 26}, {u'\u0430', 32}, {u'\u03b1', 24}};
    QString text;
    for (int k = line * 100; text.size() < MessageContent::maxChatLength; ++k) {
        const auto [first, letters] = alphabets[k % 3];
        const int n = k / 3;
        text += QChar(first + n % letters);
        text += QChar(first + n / letters % letters);
    }
    return text;
}

// The changes of each start, in the order one pair of widgets goes through
// them: those that take the start's screen or scene away come last.
const QList<Change> &changes()
{
    static const QList<Change> list = {
        // The in-game menu over a lobby.
        {"nothing", Start::MenuOverLobby, [](GLWidget &) {}, Frame::Kept},
        {"the pause sign pulses", Start::MenuOverLobby, [](GLWidget &w) { w.blink(); },
         Frame::Part},
        {"a chat line arrives", Start::MenuOverLobby,
         [](GLWidget &w) { w.displayChatMessage(1, "hello there"); }, Frame::Part},
        {"the pings change", Start::MenuOverLobby,
         [](GLWidget &w) {
             w.updatePinglist({1, 2}, {35, 120});
         },
         Frame::Part},
        {"the camera turns", Start::MenuOverLobby,
         [](GLWidget &w) {
             w.setRotation(true);
             w.moveCamera();
         },
         Frame::Whole},
        // A scene that changes frame after frame is not copied: the first
        // frame of the overlay alone after it draws the scene again.
        {"the camera keeps turning", Start::MenuOverLobby,
         [](GLWidget &w) {
             w.setRotation(true);
             for (int step = 0; step < 3; ++step) {
                 w.moveCamera();
                 w.drawFrameNow();
             }
         },
         Frame::Kept},
        {"the field widens", Start::MenuOverLobby, [](GLWidget &w) { w.setFieldsizeX(24); },
         Frame::Whole},
        {"the menu closes", Start::MenuOverLobby,
         [](GLWidget &w) { QTest::keyClick(&w, Qt::Key_Escape); }, Frame::Part},
        {"the lobby goes", Start::MenuOverLobby,
         [](GLWidget &w) { w.setBaseState(GuiMainMenu, QString()); }, Frame::Whole},

        // The in-game menu over a paused game.
        {"the next entry", Start::MenuOverGame,
         [](GLWidget &w) { QTest::keyClick(&w, Qt::Key_Down); }, Frame::Part},
        {"the score changes", Start::MenuOverGame, [](GLWidget &w) { w.setScore(120, false); },
         Frame::Part},
        {"a block arrives", Start::MenuOverGame,
         [](GLWidget &w) { w.processNewBlock(new GameBlock(2, 4, 1, 300, 900, 0, 12)); },
         Frame::Whole},
        {"a block moves", Start::MenuOverGame,
         [](GLWidget &w) {
             w.processMoveBlocks({new GameMovement(1, 50, 700, 1)}, {1, -1});
         },
         Frame::Whole},
        {"the error goes, the game is back", Start::MenuOverGame,
         [](GLWidget &w) {
             w.displayError("Connection lost.", false);
             w.drawFrameNow();
             w.dismissError();
         },
         Frame::Overlay},
        {"colours are ignored", Start::MenuOverGame, [](GLWidget &w) { w.ignoreColors = true; },
         Frame::Whole},
        {"the own colour changes", Start::MenuOverGame,
         [](GLWidget &w) {
             w.ignoreColors = true;
             w.drawFrameNow();
             w.updatePlayerlist(
                 {1, 2, -1, -1}, {"Ann", "Bob", "", ""}, {4, 2, -1, -1},
                 {Status::Playing, Status::Playing, Status::NotConnected, Status::NotConnected});
         },
         Frame::Whole},
        {"landing pointers shown", Start::MenuOverGame, [](GLWidget &w) { w.showPointers = true; },
         Frame::Whole},
        {"split screen", Start::MenuOverGame, [](GLWidget &w) { w.splitscreen = true; },
         Frame::Whole},
        // The resize draws a frame itself: the next is kept.
        {"the window shrinks", Start::MenuOverGame, [](GLWidget &w) { w.resize(600, 440); },
         Frame::Kept},
        {"a block lands and clears a row", Start::MenuOverGame,
         [](GLWidget &w) { w.processMergeBlocks({new GameMovement(1, 550, 0, 1)}); }, Frame::Whole},
        {"the quality rises", Start::MenuOverGame, [](GLWidget &w) { w.setQuality(2); },
         Frame::Whole},
        {"an error covers the game", Start::MenuOverGame,
         [](GLWidget &w) { w.displayError("Connection lost.", false); }, Frame::Whole},

        // The host form, its name edited.
        {"the text cursor fades", Start::HostName, [](GLWidget &w) { w.blink(); }, Frame::Part},
        {"a letter typed", Start::HostName, [](GLWidget &w) { typeText(w, "x"); }, Frame::Part},

        // The chat input over a lobby.
        {"the chat cursor fades", Start::ChatOverLobby, [](GLWidget &w) { w.blink(); },
         Frame::Part},
        {"a chat letter typed", Start::ChatOverLobby, [](GLWidget &w) { typeText(w, "g"); },
         Frame::Part},
        {"a banner message", Start::ChatOverLobby,
         [](GLWidget &w) { w.displayMessage("Bob is ready."); }, Frame::Part},

        // The server browser waiting for the master server.
        {"the busy sign turns", Start::BrowserWaiting, [](GLWidget &w) { w.blink(); }, Frame::Part},
    };
    return list;
}

// The settings of the test's widgets: no intro, silent.
GuiSettings testSettings()
{
    GuiSettings settings;
    settings.showIntro = false;
    settings.quality = 1;
    settings.playSounds = false;
    settings.name1 = "Ann";
    settings.serverName = "Brik";
    settings.showPointers = false;
    return settings;
}

// One widget as the game makes it, on a clock of the test's, no frame loop
// (the test draws the frames).
std::unique_ptr<GLWidget> makeWidget(const GameClock &clock, bool reuse,
                                     const GuiSettings &settings)
{
    GLWidget::Services services;
    services.clock = &clock;
    services.soundSinks = fakeSoundSinks();
    services.animate = false;
    auto w = std::make_unique<GLWidget>(nullptr, settings, 640, 480, services);
    w->frameReuse.setEnabled(reuse);
    return w;
}

void enter(GLWidget &w, Start start)
{
    switch (start) {
    case Start::MenuOverLobby:
        enterField(w, GuiLobby);
        w.pushGuiState(GuiGameMenu, true);
        break;
    case Start::MenuOverGame:
        enterField(w, GuiGame);
        w.pushGuiState(GuiGameMenu, true);
        break;
    case Start::HostName:
        w.setBaseState(GuiMainMenu, QString());
        w.pushGuiState(GuiMultiplayerMenu, true);
        w.pushGuiState(GuiHostMenu, true);
        w.textInput->startEditing(GuiHostName);
        break;
    case Start::ChatOverLobby:
        enterField(w, GuiLobby);
        w.openChatInput(Qt::Key_T);
        typeText(w, "hi");
        break;
    case Start::BrowserWaiting:
        w.setBaseState(GuiMainMenu, QString());
        w.pushGuiState(GuiMultiplayerMenu, true);
        w.pushGuiState(GuiServerlist, true);
        w.waitingForMaster = true;
        break;
    }
}

} // namespace

class TestFrameReuse : public QObject
{
    Q_OBJECT

public:
    // The two widgets of a test.
    struct Pair
    {
        FakeClock clock;
        GuiSettings settings = testSettings();
        std::unique_ptr<GLWidget> kept;
        std::unique_ptr<GLWidget> whole;

        void both(const std::function<void(GLWidget &)> &change)
        {
            change(*kept);
            change(*whole);
        }
    };

private:
    int samples = 0;

    bool show(Pair &pair)
    {
        pair.kept = makeWidget(pair.clock, true, pair.settings);
        pair.whole = makeWidget(pair.clock, false, pair.settings);
        int x = 0;
        for (GLWidget *w : {pair.kept.get(), pair.whole.get()}) {
            w->surface->setFrameSamples(samples);
            w->resize(640, 480);
            w->move(x, 0);
            x += 640;
            w->show();
            if (!QTest::qWaitForWindowExposed(w))
                return false;
        }
        return true;
    }

    // What the X server shows of a widget's window.
    static QImage onScreen(GLWidget &w)
    {
        return w.screen()->grabWindow(w.surface->winId()).toImage();
    }

    // Draws a frame of each (the grab draws it) and compares them, and what
    // the screen shows of the one that keeps frames (what its frames left
    // there) with the full redraw; the pictures are saved when they differ.
    bool sameFrame(Pair &pair, const QString &step)
    {
        const QImage kept = pair.kept->grabFramebuffer();
        const QImage whole = pair.whole->grabFramebuffer();
        const QImage shown = onScreen(*pair.kept);
        bool same = true;
        for (const auto &[what, picture] : {std::pair{"drawn", kept}, std::pair{"shown", shown}}) {
            const PictureCompare::Difference d = PictureCompare::exactDifference(picture, whole);
            if (d.pixels == 0)
                continue;
            same = false;
            QString name = QString::fromLatin1(QTest::currentDataTag()) + QLatin1Char(' ') + step;
            name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-"));
            picture.save(
                QDir::current().filePath(QStringLiteral("reuse-%1-%2.png").arg(name, what)));
            whole.save(QDir::current().filePath(QStringLiteral("reuse-%1-whole.png").arg(name)));
            qWarning("%s, %s: %d pixels differ within (%d,%d %dx%d); the last frame was drawn %s",
                     qPrintable(step), what, d.pixels, d.area.x(), d.area.y(), d.area.width(),
                     d.area.height(), frameName(pair.kept->frameReuse.lastFrame()));
        }
        return same;
    }

    // The pair shown, in the in-game menu over a lobby, its pause sign
    // pulsed three times (kept frames in between).
    bool blinkingOverLobby(Pair &pair)
    {
        samples = 0;
        if (!show(pair))
            return false;
        pair.both([](GLWidget &w) { enter(w, Start::MenuOverLobby); });
        for (int tick = 0; tick < 3; ++tick) {
            pair.both([](GLWidget &w) { w.blink(); });
            pair.kept->drawFrameNow();
        }
        return true;
    }

    static const char *frameName(Frame frame)
    {
        switch (frame) {
        case Frame::Whole:
            return "whole";
        case Frame::Overlay:
            return "over the scene's copy";
        case Frame::Part:
            return "in part";
        case Frame::Kept:
            return "not at all";
        }
        return "?";
    }

private slots:
    void initTestCase()
    {
        QOpenGLContext probe;
        QVERIFY2(probe.create(), "no OpenGL here: run the GUI tests under Xvfb (xcb platform)");
    }

    // Each start's changes one after another on one pair of widgets (a
    // pair costs more than all its frames: two GL contexts and windows):
    // each change comes over frames that kept what they could of the last
    // one's, and two more such frames follow it.
    void framesAreFullRedraws_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("samples");
        QTest::addColumn<QList<int>>("steps");
        const auto ofStart = [](Start start) {
            QList<int> steps;
            for (int i = 0; i < changes().size(); ++i) {
                if (changes().at(i).start == start)
                    steps.append(i);
            }
            return steps;
        };
        const std::pair<const char *, Start> starts[] = {
            {"the in-game menu over a lobby", Start::MenuOverLobby},
            {"the in-game menu over a paused game", Start::MenuOverGame},
            {"the host form, its name edited", Start::HostName},
            {"the chat input over a lobby", Start::ChatOverLobby},
            {"the server browser waiting", Start::BrowserWaiting},
        };
        for (const auto &[name, start] : starts)
            QTest::newRow(name) << int(start) << 0 << ofStart(start);
        // A multisampled framebuffer keeps its samples between frames, and
        // the scene's copy has as many.
        for (const char *name : {"the pause sign pulses", "a block moves", "a letter typed"}) {
            for (int i = 0; i < changes().size(); ++i) {
                if (qstrcmp(changes().at(i).name, name) == 0)
                    QTest::newRow(qPrintable(QStringLiteral("%1, 4 samples").arg(name)))
                        << int(changes().at(i).start) << 4 << QList<int>{i};
            }
        }
    }
    void framesAreFullRedraws()
    {
        QFETCH(int, start);
        QFETCH(int, samples);
        QFETCH(QList<int>, steps);
        this->samples = samples;
        Pair pair;
        QVERIFY(show(pair));
        pair.both([&](GLWidget &w) { enter(w, Start(start)); });
        QVERIFY(sameFrame(pair, "first frame"));

        // The mark blinks: the frames keep the rest.
        for (int tick = 0; tick < 3; ++tick) {
            pair.both([](GLWidget &w) { w.blink(); });
            pair.kept->drawFrameNow();
        }
        // A multisampled frame paints its overlay whole, over the scene's
        // copy (or the grey background drawn again).
        const bool scene = Start(start) != Start::HostName && Start(start) != Start::BrowserWaiting;
        const auto drawn = [&](Frame frame) {
            if (samples > 0 && frame == Frame::Part)
                return scene ? Frame::Overlay : Frame::Whole;
            return frame;
        };
        QCOMPARE(pair.kept->frameReuse.lastFrame(), drawn(Frame::Part));
        QVERIFY(sameFrame(pair, "blinking"));

        for (const int index : steps) {
            const Change &change = changes().at(index);
            const QString name = QString::fromLatin1(change.name);
            pair.clock.now += 40;
            pair.both(change.apply);
            QVERIFY(sameFrame(pair, name));
            const Frame frame = pair.kept->frameReuse.lastFrame();
            QVERIFY2(frame == drawn(change.frame),
                     qPrintable(QStringLiteral("%1: the frame was drawn %2, not %3")
                                    .arg(name, QString::fromLatin1(frameName(frame)),
                                         QString::fromLatin1(frameName(drawn(change.frame))))));

            // And the frames after it keep the new picture.
            for (int tick = 0; tick < 2; ++tick) {
                pair.clock.now += 20;
                pair.both([](GLWidget &w) { w.blink(); });
                QVERIFY(sameFrame(pair,
                                  QStringLiteral("%1, blinking after it, %2").arg(name).arg(tick)));
            }
        }
    }

    // A peer's chat line or name whose marks stack far above and below its
    // letters: the kept frames show it whole when it arrives, and leave none
    // of it behind when it moves up, goes after its 15 s, or is renamed;
    // the line of it that reaches the chat's top limit shows in the frame
    // after which it goes, and is gone in the next.
    void markedTextsComeAndGo_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        const QString above = QString(30, QChar(0x301));
        const QString below = QString(30, QChar(0x316));
        QTest::newRow("a chat line with stacked marks")
            << QStringLiteral("Bob")
            << QStringLiteral("a") + above + QStringLiteral("b") + below + QStringLiteral(" c") +
                   QString(20, QChar(0x300));
        QTest::newRow("a chat line with marks stacked below")
            << QStringLiteral("Bob") << QStringLiteral("a") + QString(30, QChar(0x323));
        QTest::newRow("a name with stacked marks")
            << QStringLiteral("B") + QString(15, QChar(0x301)) << QStringLiteral("hi");
        QTest::newRow("a chat line of one word wider than its column")
            << QStringLiteral("Bob") << QString(100, QLatin1Char('W'));
        QTest::newRow("wide and right-to-left scripts")
            << QStringLiteral("\u6f22\u5b57\uff37\uff37\u05e9\u05b8")
            << QStringLiteral("\u6f22\u5b57\u304b\u306a \u05e9\u05c1\u05b8\u05dc\u05d5\u05b9\u05dd "
                              "\u0645\u0631\u062d\u0628") +
                   QString(10, QChar(0x64e));
    }
    void markedTextsComeAndGo()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        Pair pair;
        QVERIFY(blinkingOverLobby(pair));
        pair.both([](GLWidget &w) { QTest::keyClick(&w, Qt::Key_Escape); });
        QVERIFY(sameFrame(pair, "the lobby"));
        const auto named = [](const QString &bob) {
            return [bob](GLWidget &w) {
                w.updatePlayerlist(
                    {1, 2, -1, -1}, {"Ann", bob, "", ""}, {1, 2, -1, -1},
                    {Status::Playing, Status::Playing, Status::NotConnected, Status::NotConnected});
            };
        };
        // Each step changes a part of the overlay only (a name, if new).
        const Frame renamed = name == QLatin1String("Bob") ? Frame::Kept : Frame::Part;
        const QList<Step> steps = {
            {"the peer is renamed", named(name), renamed},
            {"the line arrives", [&](GLWidget &w) { w.displayChatMessage(1, message); },
             Frame::Part},
            {"it moves up", [](GLWidget &w) { w.displayChatMessage(0, "ok"); }, Frame::Part, 1000},
            {"it expires", [](GLWidget &w) { w.hud->expireChat(); }, Frame::Part,
             ChatList::lifetimeMs - 999},
            {"the name is back", named("Bob"), renamed},
            {"lines of it reach the top",
             [&](GLWidget &w) {
                 for (int line = 0; line < 30; ++line)
                     w.displayChatMessage(1, message);
             },
             Frame::Part},
            {"the line over the top is gone", [](GLWidget &) {}, Frame::Part},
        };
        for (const Step &step : steps) {
            pair.clock.now += step.laterMs;
            pair.both(step.change);
            QVERIFY(sameFrame(pair, QString::fromLatin1(step.what)));
            QCOMPARE(pair.kept->frameReuse.lastFrame(), step.frame);
        }
    }

    // A peer's chat lines of more distinct text runs than the store of
    // recent texts keeps, on windows tall enough to show them: kept frames
    // equal whole ones, and a kept frame of the unchanged lobby lays none of
    // its texts out again.
    void manyTextRunsLaidOutOnce()
    {
        Pair pair;
        QVERIFY(blinkingOverLobby(pair));
        pair.both([](GLWidget &w) {
            QTest::keyClick(&w, Qt::Key_Escape);
            w.setGeometry(w.x() * 3 / 4, 0, 480, 2048);
        });
        QVERIFY(sameFrame(pair, "the lobby"));
        const FrameReuse &reuse = pair.kept->frameReuse;
        const quint64 before = reuse.textLayouts();
        // As many as stay below the top, where a line goes as it is drawn.
        for (int line = 0; line < 12; ++line)
            pair.both([=](GLWidget &w) { w.displayChatMessage(1, scriptPairs(line)); });
        QVERIFY(sameFrame(pair, "the lines arrive"));
        const quint64 arrived = reuse.textLayouts() - before;
        QVERIFY2(arrived > quint64(TextInkCache::recentCapacity),
                 qPrintable(QStringLiteral("%1 runs laid out").arg(arrived)));
        for (int frame = 0; frame < 2; ++frame) {
            QVERIFY(sameFrame(pair, QStringLiteral("nothing changes, %1").arg(frame)));
            QCOMPARE(reuse.lastFrame(), Frame::Kept);
            QCOMPARE(reuse.textLayouts() - before - arrived, 0u);
        }
    }

    // The widest texts a player or a peer can send, on each screen that
    // shows them: kept frames equal whole ones at every step.
    void widestTextsOnEachScreen_data()
    {
        QTest::addColumn<int>("screen");
        QTest::newRow("the player panel in a game") << 0;
        QTest::newRow("a banner naming a peer") << 1;
        QTest::newRow("the host form, its name edited") << 2;
        QTest::newRow("the server browser") << 3;
        QTest::newRow("the join form, its address edited") << 4;
        QTest::newRow("the host form, its password edited") << 5;
        QTest::newRow("the highscore table over a game, its pages turned") << 6;
    }
    void widestTextsOnEachScreen()
    {
        QFETCH(int, screen);
        const QString marked = QStringLiteral("B") + QString(15, QChar(0x301)) +
                               QStringLiteral("o") + QString(15, QChar(0x316));
        const QString wide = QStringLiteral("\u6f22\u5b57\uff37\uff37\uff37\uff37");
        const QString rtl = QStringLiteral("\u05e9\u05c1\u05b8\u05dc\u05d5\u05b9\u05dd "
                                           "\u0645\u0631\u062d\u0628") +
                            QString(10, QChar(0x64e));
        const QString fullwidth(16, QChar(0xff37));
        const auto players = [](const QStringList &names) {
            return [names](GLWidget &w) {
                w.updatePlayerlist(
                    {1, 2, 3, 0}, names, {1, 2, 3, 4},
                    {Status::Playing, Status::Playing, Status::Playing, Status::Playing});
            };
        };
        Pair pair;
        QList<Step> steps;
        std::function<void(GLWidget &)> start;
        // The highscore table reads highscore.dat from the working directory.
        QTemporaryDir scores;
        const QString before = QDir::currentPath();
        const auto back = qScopeGuard([&] { QDir::setCurrent(before); });
        switch (screen) {
        case 0:
            start = [=](GLWidget &w) {
                enterField(w, GuiGame);
                players({marked, wide, rtl, fullwidth})(w);
                w.keysLocked = false;
                QTest::keyPress(&w, Qt::Key_Tab);
            };
            steps = {
                {"the pings change",
                 [](GLWidget &w) {
                     w.updatePinglist({1, 2, 3, 0}, {35, 120, 999, 9999});
                 },
                 Frame::Whole},
                {"the pings change again",
                 [](GLWidget &w) {
                     w.updatePinglist({1, 2, 3, 0}, {0, 5, 80, 1000});
                 },
                 Frame::Part},
                {"two peers swap names", players({rtl, wide, marked, fullwidth}), Frame::Part}};
            break;
        case 1:
            start = [=](GLWidget &w) {
                enterField(w, GuiLobby);
                players({marked, wide, rtl, fullwidth})(w);
            };
            steps = {{"a peer is ready",
                      [=](GLWidget &w) { w.displayMessage(marked + " is ready."); }, Frame::Whole},
                     {"another is ready",
                      [=](GLWidget &w) { w.displayMessage(rtl + " is ready."); }, Frame::Part},
                     {"a third is ready",
                      [=](GLWidget &w) { w.displayMessage(wide + " is ready."); }, Frame::Part}};
            break;
        case 2:
            pair.settings.serverName = marked + wide + rtl;
            start = [](GLWidget &w) { enter(w, Start::HostName); };
            steps = {{"the text cursor fades", [](GLWidget &w) { w.blink(); }, Frame::Part},
                     {"the text cursor shows", [](GLWidget &w) { w.blink(); }, Frame::Part}};
            break;
        case 4:
            // The longest address the settings keep: a host name and a port.
            pair.settings.lastIp = QString(253, QLatin1Char('h')) + QStringLiteral(":27403");
            start = [](GLWidget &w) {
                w.setBaseState(GuiMainMenu, QString());
                w.pushGuiState(GuiMultiplayerMenu, true);
                w.pushGuiState(GuiJoinMenu, true);
                w.textInput->startEditing(GuiJoinAddress);
            };
            steps = {{"the text cursor fades", [](GLWidget &w) { w.blink(); }, Frame::Part},
                     {"a letter is refused", [](GLWidget &w) { typeText(w, "x"); }, Frame::Kept},
                     {"the address is shorter",
                      [](GLWidget &w) { QTest::keyClick(&w, Qt::Key_Backspace); }, Frame::Part}};
            break;
        case 5:
            // Characters beyond U+FFFF: one star each, as typed.
            pair.settings.usePassword = true;
            pair.settings.password = QString::fromUcs4(U"\U0001F600\U0001D11Eab");
            start = [](GLWidget &w) {
                enter(w, Start::HostName);
                w.textInput->startEditing(GuiHostPassword);
            };
            steps = {{"the text cursor fades", [](GLWidget &w) { w.blink(); }, Frame::Part},
                     {"a star more",
                      [](GLWidget &w) {
                          // One key event, as the keyboard sends such a character.
                          QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier,
                                        QString::fromUcs4(U"\U0001F600"));
                          QCoreApplication::sendEvent(&w, &key);
                      },
                      Frame::Part},
                     {"a star less", [](GLWidget &w) { QTest::keyClick(&w, Qt::Key_Backspace); },
                      Frame::Part}};
            break;
        case 6: {
            // Ten one-player games (the rank "10" drawn) and a page of four
            // players with the widest names.
            QVERIFY(QDir::setCurrent(scores.path()));
            QFile file(QStringLiteral("highscore.dat"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            const QDateTime when(QDate(2026, 5, 1), QTime(10, 0));
            const QStringList names{marked, wide, rtl, fullwidth};
            for (int i = 0; i < 10; ++i) {
                file.write(Highscore::line(when, 1000 + 997 * i, i, QStringLiteral("00:01:00"),
                                           {names.at(i % 4)})
                               .toUtf8());
            }
            file.write(Highscore::line(when, 2147483647, 999, QStringLiteral("123456:59:59"), names)
                           .toUtf8());
            file.close();
            start = [=](GLWidget &w) {
                enterField(w, GuiGame);
                players({marked, wide, rtl, fullwidth})(w);
                w.loadHighscore();
                w.pushGuiState(GuiHighscore, true);
            };
            steps = {{"the page of four players",
                      [](GLWidget &w) { QTest::keyClick(&w, Qt::Key_Left); }, Frame::Whole},
                     {"back to one player", [](GLWidget &w) { QTest::keyClick(&w, Qt::Key_Right); },
                      Frame::Part}};
            break;
        }
        case 3:
            start = [](GLWidget &w) { enter(w, Start::BrowserWaiting); };
            steps = {
                {"a server arrives",
                 [=](GLWidget &w) {
                     w.waitingForMaster = false;
                     w.addServer(new ServerData(applicationVersion, "10.0.0.7", marked + rtl, 27403,
                                                true, true, 3, 4, 120, "00:00", nullptr));
                 },
                 Frame::Part},
                {"another arrives",
                 [=](GLWidget &w) {
                     w.addServer(new ServerData(applicationVersion, "10.0.0.8", wide + marked,
                                                27404, false, false, 1, 4, 999, "00:00", nullptr));
                 },
                 Frame::Part}};
            break;
        }
        samples = 0;
        QVERIFY(show(pair));
        pair.both(start);
        // Frames until the scene stands still (the camera settles on the own
        // block); the first change after it draws whole and copies the scene.
        for (int frame = 0; frame < 4; ++frame)
            QVERIFY(sameFrame(pair, QStringLiteral("the screen, frame %1").arg(frame)));
        for (const Step &step : steps) {
            pair.both(step.change);
            QVERIFY(sameFrame(pair, QString::fromLatin1(step.what)));
            QVERIFY2(pair.kept->frameReuse.lastFrame() == step.frame,
                     qPrintable(QStringLiteral("%1: frame %2")
                                    .arg(step.what)
                                    .arg(int(pair.kept->frameReuse.lastFrame()))));
        }
    }

    // Where the window system cannot show part of a frame, kept frames go
    // to the screen whole, with a swap: the same pictures.
    void keptFramesShownWhole()
    {
        samples = 0;
        Pair pair;
        QVERIFY(show(pair));
        pair.kept->surface->setShowParts(false);
        pair.both([](GLWidget &w) { enter(w, Start::MenuOverLobby); });
        QVERIFY(sameFrame(pair, "first frame"));
        for (int tick = 0; tick < 3; ++tick) {
            pair.both([](GLWidget &w) { w.blink(); });
            QVERIFY(sameFrame(pair, QStringLiteral("blinking, %1").arg(tick)));
        }
        QCOMPARE(pair.kept->frameReuse.lastFrame(), Frame::Part);
        pair.both([](GLWidget &w) { QTest::keyClick(&w, Qt::Key_Down); });
        QVERIFY(sameFrame(pair, "the next entry"));
    }

    // A window that was covered shows its last frame again once uncovered,
    // from the frame kept, without drawing one.
    void uncoveredWindowShowsItsFrame()
    {
        Pair pair;
        QVERIFY(blinkingOverLobby(pair));
        QVERIFY(sameFrame(pair, "before"));
        const QImage expected = pair.whole->grabFramebuffer();
        // The frame rate's count starts again each second.
        pair.kept->fpsTimer.stop();
        const int frames = pair.kept->frames;

        QWidget cover;
        QPalette red;
        red.setColor(QPalette::Window, Qt::red);
        cover.setPalette(red);
        cover.setAutoFillBackground(true);
        cover.setGeometry(100, 100, 300, 200);
        cover.show();
        QVERIFY(QTest::qWaitForWindowExposed(&cover));
        QTRY_VERIFY(PictureCompare::exactDifference(onScreen(*pair.kept), expected).pixels > 0);
        cover.hide();
        QTRY_COMPARE(PictureCompare::exactDifference(onScreen(*pair.kept), expected).pixels, 0);
        QCOMPARE(pair.kept->frames, frames);
    }

    // F11 over frames drawn in part saves the picture a full redraw gives.
    void screenshotIsTheFullPicture()
    {
        Pair pair;
        QVERIFY(blinkingOverLobby(pair));
        QCOMPARE(pair.kept->frameReuse.lastFrame(), Frame::Part);

        QTemporaryDir directory;
        QVERIFY(directory.isValid());
        const QString before = QDir::currentPath();
        const auto back = qScopeGuard([&] { QDir::setCurrent(before); });
        QVERIFY(QDir::setCurrent(directory.path()));
        QTest::keyClick(pair.kept.get(), Qt::Key_F11);
        const QImage saved(directory.filePath(QStringLiteral("screenshots/sc_00000.png")));
        QVERIFY(!saved.isNull());
        const QImage whole = pair.whole->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
        const PictureCompare::Difference d = PictureCompare::exactDifference(saved, whole);
        QVERIFY2(d.pixels == 0, qPrintable(QStringLiteral("%1 pixels differ").arg(d.pixels)));
    }
};

// The X server is the test's own: what it shows of a window is compared,
// and no other test's window may lie over it.
//
// Qt places a combining mark that the font gives no anchor by the box of the
// glyph beneath, as its FreeType engine last cached it; a box cached from a
// drawn glyph may differ by a pixel from one measured alone, so the same
// text may be laid out a pixel apart in two frames, kept or whole.
// The test's font engines cache no glyphs: every frame lays texts out alike.
int main(int argc, char **argv)
{
    // Tall enough for windows that show many chat lines.
    const xdrive::Xvfb xvfb(QSize(1280, 2048));
    if (!xvfb.becomeDisplay())
        return 1;
    qputenv("QT_NO_FT_CACHE", "1");
    QApplication app(argc, argv);
    TestFrameReuse test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_framereuse.moc"
