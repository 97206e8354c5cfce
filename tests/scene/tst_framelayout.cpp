// One frame without GL: overlay scale and scene aspect, the split-screen
// viewports, font sizes, and the order of the overlay's drawers by GUI state.

#include "network/MessageContent.h"
#include "scene/FrameLayout.h"

#include <QTest>

namespace {

// Turns a plan into one word per drawer call, joined by spaces, so each data row states the
// expected drawers and their order in one string. Preview, score and time also carry the y
// position the plan gave them.
QString describe(const QVector<OverlayCall> &plan)
{
    // Entry i names the screen whose value is i, with entry 0 for none, so this list must follow
    // that enum's order.
    static const char *const screens[] = {
        "none",      "Intro",      "MainMenu", "SplitscreenMenu", "MultiplayerMenu",
        "HostMenu",  "Serverlist", "JoinMenu", "PasswordMenu",    "GameMenu",
        "Highscore", "Options",    "Credits"};
    QStringList parts;
    for (const OverlayCall &call : plan) {
        switch (call.step) {
        case OverlayStep::InGameBanner:
            parts << "banner";
            break;
        case OverlayStep::Divider:
            parts << "divider";
            break;
        case OverlayStep::Points:
            parts << "points";
            break;
        case OverlayStep::Fps:
            parts << "fps";
            break;
        case OverlayStep::PlayerList:
            // For the player list the flag means the full list; for the preview it means the
            // bottom position.
            parts << QStringLiteral("players(%1)").arg(call.flag ? "full" : "short");
            break;
        case OverlayStep::Preview:
            parts << QStringLiteral("preview(%1,%2)").arg(call.y).arg(call.flag ? "bottom" : "top");
            break;
        case OverlayStep::Score:
            parts << QStringLiteral("score(%1,%2)").arg(call.y).arg(call.value);
            break;
        case OverlayStep::Time:
            // The time is written by MessageContent's play-time format; 65500 ms comes out as
            // 00:01:05.
            parts << QStringLiteral("time(%1,%2)")
                         .arg(call.y)
                         .arg(MessageContent::writePlayTime(call.timeMs));
            break;
        case OverlayStep::Chat:
            parts << "chat";
            break;
        case OverlayStep::Background:
            parts << "background";
            break;
        case OverlayStep::Screen:
            parts << screens[int(call.screen)];
            break;
        case OverlayStep::MessageBanner:
            parts << "message";
            break;
        case OverlayStep::ChatInput:
            parts << "input";
            break;
        case OverlayStep::VersionLine:
            parts << "version";
            break;
        }
    }
    return parts.join(' ');
}

} // namespace

// Registers OverlayInputs as a meta-type so addColumn and QFETCH can carry it through the data
// table.
Q_DECLARE_METATYPE(OverlayInputs)

class TestFrameLayout : public QObject
{
    Q_OBJECT

private slots:
    // sceneAspect keeps width over height between 1.25 and 1.7777778. 1000×1000 (1.0) rises to
    // 1.25 and 3840×1080 (about 3.56) falls to 1.7777778. A zero width gives the low bound, a zero
    // height the high one, and 0×0 gives 1.3333334.
    void aspect_data()
    {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<float>("aspect");
        QTest::newRow("640x480") << 640 << 480 << 1.3333334f;
        QTest::newRow("1280x1024") << 1280 << 1024 << 1.25f;
        QTest::newRow("1920x1080") << 1920 << 1080 << 1.7777778f;
        QTest::newRow("square is clamped") << 1000 << 1000 << 1.25f;
        QTest::newRow("very wide is clamped") << 3840 << 1080 << 1.7777778f;
        QTest::newRow("narrow: width limits, aspect clamped") << 320 << 1000 << 1.25f;
        QTest::newRow("zero width") << 0 << 600 << 1.25f;
        QTest::newRow("zero height") << 800 << 0 << 1.7777778f;
        QTest::newRow("empty widget") << 0 << 0 << 1.3333334f;
    }
    void aspect()
    {
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(float, aspect);
        QCOMPARE(sceneAspect(w, h), aspect);
    }

    void viewports_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("split");
        // Each viewport reads as x+width:player.
        QTest::addColumn<QString>("expected");
        QTest::newRow("one") << 1280 << false << "0+1280:0";
        // Split-screen halves the width by integer division, so 1025 gives two viewports of 512
        // that start at 0 and 512.
        QTest::newRow("split") << 1280 << true << "0+640:0 640+640:1";
        // The odd column stays unpainted.
        QTest::newRow("split, odd width") << 1025 << true << "0+512:0 512+512:1";
    }
    void viewports()
    {
        QFETCH(int, width);
        QFETCH(bool, split);
        QFETCH(QString, expected);
        QStringList got;
        for (const Viewport &v : sceneViewports(width, split))
            got << QStringLiteral("%1+%2:%3").arg(v.x).arg(v.width).arg(v.player);
        QCOMPARE(got.join(' '), expected);
    }

    void overlay_data()
    {
        QTest::addColumn<OverlayInputs>("in");
        QTest::addColumn<QString>("expected");
        // Only the GUI state stack is set; every other field keeps its default.
        const auto with = [](QList<GuiState> states) {
            OverlayInputs in;
            in.states = states;
            return in;
        };

        QTest::newRow("intro") << with({GuiIntro}) << "Intro";
        QTest::newRow("main menu") << with({GuiMainMenu}) << "background MainMenu version";
        QTest::newRow("options name field")
            << with({GuiMainMenu, GuiOptions, GuiPlayerName1}) << "background Options version";
        QTest::newRow("credits") << with({GuiMainMenu, GuiCredits}) << "Credits version";

        OverlayInputs game = with({GuiGame});
        game.score = 1234;
        // A game draws points, the short player list, the score at y 5 and the time at y 32.
        // Banner and chat stay out while their empty flags keep their defaults.
        QTest::newRow("game") << game << "points players(short) score(5,1234) time(32,00:00:00)";
        // Holding Tab widens the player list to full, FPS adds its drawer right after points, and
        // split-screen puts the divider first.
        game.tabHeld = true;
        game.showFPS = true;
        game.splitscreen = true;
        QTest::newRow("split-screen game with Tab and FPS")
            << game << "divider points fps players(full) score(5,1234) time(32,00:00:00)";

        OverlayInputs lobby = with({GuiLobby});
        lobby.bannersEmpty = false;
        lobby.chatEmpty = false;
        QTest::newRow("lobby with banner and chat")
            << lobby << "banner points players(full) score(5,0) time(32,00:00:00) chat";

        // Before the server reports a score: the client's points plus whole seconds.
        OverlayInputs counting = with({GuiGame});
        counting.addedScore = 40;
        counting.playTimeMs = 65500;
        // Preview 1 draws at the top and pushes score and time down to y 128 and 155. The score is
        // 40 added points plus 65 whole seconds of 65500 ms, giving 105.
        counting.showPreview = 1;
        QTest::newRow("added score, preview at the top")
            << counting << "points players(short) preview(5,top) score(128,105) time(155,00:01:05)";
        OverlayInputs nearMax = counting;
        // INT_MAX − 10 plus 65 seconds would pass the largest int; the expected score stays at
        // 2147483647, so the sum saturates instead of wrapping.
        nearMax.addedScore = INT_MAX - 10;
        QTest::newRow("added score near the largest int")
            << nearMax
            << "points players(short) preview(5,top) score(128,2147483647) time(155,00:01:05)";
        // At scale 1.5 the score sits at y 182 instead of 128, and the time at y 220 instead of
        // 155.
        counting.scale = 1.5f;
        QTest::newRow("preview at the top, scale 1.5")
            << counting << "points players(short) preview(5,top) score(182,105) time(220,00:01:05)";
        // Preview 2 draws at the bottom, leaving score and time at y 5 and 32.
        counting.showPreview = 2;
        counting.scale = 1.0f;
        QTest::newRow("preview at the bottom")
            << counting << "points players(short) preview(5,bottom) score(5,105) time(32,00:01:05)";
        // A game that has run a day or more: every hour counts, on the clock
        // and in the score.
        for (const auto &[played, text] :
             {std::pair{qint64(24) * 3600000, "24:00:00"}, std::pair{qint64(90190500), "25:03:10"},
              std::pair{qint64(359999000), "99:59:59"},
              std::pair{qint64(360000000), "100:00:00"}}) {
            // Each case adds played / 1000 seconds to the 40 points. For example, 90190500 ms is
            // 90190 s, giving score 90230 and clock 25:03:10. Hours keep counting past 24 and take
            // a third digit at 100.
            OverlayInputs longGame = counting;
            longGame.playTimeMs = played;
            QTest::addRow("played %s", text)
                << longGame
                << QStringLiteral("points players(short) preview(5,bottom) score(5,%1) time(32,%2)")
                       .arg(40 + played / 1000)
                       .arg(text);
        }

        OverlayInputs chatOverGame = with({GuiGame, GuiChat});
        chatOverGame.bannersEmpty = false;
        chatOverGame.chatEmpty = false;
        // The chat input is drawn last over the game, after the chat lines.
        QTest::newRow("chat input over the game")
            << chatOverGame
            << "banner points players(short) score(5,0) time(32,00:00:00) chat input";
        // Over the in-game menu the input comes after the menu screen but before the version line.
        // Chat stays out, since chatEmpty keeps its default here.
        OverlayInputs chatOverMenu = with({GuiGame, GuiGameMenu, GuiChat});
        QTest::newRow("chat input over the in-game menu")
            << chatOverMenu
            << "points players(short) score(5,0) time(32,00:00:00) background GameMenu input "
               "version";

        OverlayInputs error = with({GuiGame, GuiMessage});
        error.errorShown = true;
        error.bannersEmpty = false;
        error.chatEmpty = false;
        // A shown error drops the scene's HUD, banner and chat despite their content, leaving
        // background, message and version.
        QTest::newRow("error over the game: no scene, no HUD")
            << error << "background message version";

        OverlayInputs pausedMenu = with({GuiGame, GuiGameMenu});
        pausedMenu.chatEmpty = false;
        // The in-game menu's background comes after the HUD and chat, so the menu is drawn over
        // them.
        QTest::newRow("in-game menu") << pausedMenu
                                      << "points players(short) score(5,0) time(32,00:00:00) chat "
                                         "background GameMenu version";
        // Even an empty state stack draws the version line.
        QTest::newRow("empty stack") << with({}) << "version";
    }
    void overlay()
    {
        QFETCH(OverlayInputs, in);
        QFETCH(QString, expected);
        QCOMPARE(describe(overlayPlan(in)), expected);
    }

    // The scene shows only when the stack starts with the lobby or a game and the second argument
    // is false; a game above the main menu does not count.
    void sceneShownOnlyUnderLobbyAndGame()
    {
        QVERIFY(sceneShown({GuiLobby, GuiChat}, false));
        QVERIFY(sceneShown({GuiGame, GuiGameMenu}, false));
        QVERIFY(!sceneShown({GuiGame}, true));
        QVERIFY(!sceneShown({GuiMainMenu, GuiGame}, false));
        QVERIFY(!sceneShown({}, false));
    }

    // What moves without an event of its own: falling blocks in a running
    // game only; the blink counter where a screen shows it.
    void movingPictures_data()
    {
        QTest::addColumn<QList<GuiState>>("states");
        QTest::addColumn<bool>("error");
        QTest::addColumn<bool>("clock");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("falling");
        QTest::addColumn<bool>("blink");
        using S = QList<GuiState>;
        // Blocks fall while the clock runs with no error, also under the in-game menu or a plain
        // message. A stopped clock (paused or over) or an error stops them.
        QTest::newRow("a running game") << S{GuiGame} << false << true << false << true << false;
        QTest::newRow("the menu over a running network game")
            << S{GuiGame, GuiGameMenu} << false << true << false << true << true;
        QTest::newRow("a paused game under its menu")
            << S{GuiGame, GuiGameMenu} << false << false << false << false << true;
        QTest::newRow("a game that is over")
            << S{GuiGame} << false << false << false << false << false;
        QTest::newRow("a running game under an error")
            << S{GuiGame, GuiMessage} << true << true << false << false << false;
        QTest::newRow("a message over a game")
            << S{GuiGame, GuiMessage} << false << true << false << true << true;
        QTest::newRow("the lobby") << S{GuiLobby} << false << false << false << false << false;
        // The blink shows when a menu, chat input, text field or waiting server list is on top. It
        // does not show over a bare game or lobby, nor in either error row.
        QTest::newRow("the menu over the lobby")
            << S{GuiLobby, GuiGameMenu} << false << false << false << false << true;
        QTest::newRow("the highscore over the lobby's menu")
            << S{GuiLobby, GuiGameMenu, GuiHighscore} << false << false << false << false << true;
        QTest::newRow("the chat input")
            << S{GuiLobby, GuiChat} << false << false << false << false << true;
        // The main menu alone shows no blink even with clock and busy set; a busy wait shows it
        // only while the server list is on top.
        QTest::newRow("the main menu") << S{GuiMainMenu} << false << true << true << false << false;
        QTest::newRow("a menu over the main menu")
            << S{GuiMainMenu, GuiMultiplayerMenu} << false << false << false << false << false;
        QTest::newRow("a text field")
            << S{GuiMainMenu, GuiMultiplayerMenu, GuiHostMenu, GuiHostName} << false << false
            << false << false << true;
        QTest::newRow("the browser waiting") << S{GuiMainMenu, GuiMultiplayerMenu, GuiServerlist}
                                             << false << false << true << false << true;
        QTest::newRow("the browser with its list")
            << S{GuiMainMenu, GuiMultiplayerMenu, GuiServerlist} << false << false << false << false
            << false;
        QTest::newRow("waiting, the browser left")
            << S{GuiMainMenu, GuiMultiplayerMenu} << false << false << true << false << false;
        QTest::newRow("an error over the main menu")
            << S{GuiMainMenu, GuiMessage} << true << false << false << false << false;
    }
    // Each row feeds clock only to blocksFalling and busy only to blinkShown; error goes to both.
    void movingPictures()
    {
        QFETCH(QList<GuiState>, states);
        QFETCH(bool, error);
        QFETCH(bool, clock);
        QFETCH(bool, busy);
        QFETCH(bool, falling);
        QFETCH(bool, blink);
        QCOMPARE(blocksFalling(states, error, clock), falling);
        QCOMPARE(blinkShown(states, error, busy), blink);
    }
};

QTEST_MAIN(TestFrameLayout)
#include "tst_framelayout.moc"
