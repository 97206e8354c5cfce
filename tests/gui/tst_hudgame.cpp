// The head-up display of a real game in a shown window: the window hosts a
// single-player game through the Client on loopback; the lobby shows the
// player panel with the player the server lists, the score and time boxes;
// in the game the compact panel, the preview of the next block and, once the
// player (steered through the widget's input counters) clears a row, the
// points popup over the field. What the frames show is read back from the
// framebuffer.

#include "GameWindow.h"
#include "OwnDisplay.h"
#include "support/BlockPlanner.h"
#include "support/Waiting.h"

#include "gui/WidgetMenus.h"
#include "menus/Palette.h"
#include "model/GameMovement.h"

#include <QApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

namespace {

// A translucent black panel over the scene leaves no channel above a
// quarter of full brightness; text on it is bright.
bool isPanelDark(const QImage &frame, const QRect &strip)
{
    for (int y = strip.top(); y <= strip.bottom(); ++y) {
        for (int x = strip.left(); x <= strip.right(); ++x) {
            const QColor c = frame.pixelColor(x, y);
            if (c.red() > 66 || c.green() > 66 || c.blue() > 66)
                return false;
        }
    }
    return true;
}

int brightPixels(const QImage &frame, const QRect &area)
{
    int count = 0;
    const QRect inside = area & frame.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor c = frame.pixelColor(x, y);
            count += c.red() >= 200 && c.green() >= 200 && c.blue() >= 200;
        }
    }
    return count;
}

bool containsColour(const QImage &frame, const QRect &area, const QColor &colour)
{
    const QRect inside = area & frame.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (frame.pixelColor(x, y) == colour)
                return true;
    return false;
}

// Plays the own block of a single-player game through the widget's input
// counters: turned and moved over the place that leaves the fewest holes,
// then down.
class Steering : public QObject
{
public:
    // A new game numbers its blocks from 1 again.
    void reset() { planned = -1; }

    Steering(Client &client, GLWidget &widget) : w(widget)
    {
        connect(&client, &Client::moveBlocks, this,
                [this](QList<GameMovement *>, QList<int> active) { steer(active.value(0, -1)); });
    }

private:
    void steer(int activeId)
    {
        const GameBlock *block = w.blockView.blocks().value(activeId);
        if (!block || block->boxes.isEmpty() || !BlockView::isOnField(block))
            return;
        const int width = w.fieldsizeX;
        const int column = GameGrid::toColumn(width, block->boxX(block->boxes.first()));
        if (activeId != planned) {
            planned = activeId;
            dropped = false;
            waited = 0;
            const BlockPlanner::Placement place =
                BlockPlanner::bestPlacement(w.blockView, width, block);
            w.keyCounters[GamePlayer::InputRotate] += place.rotations;
            if (place.shift > width / 2)
                w.keyCounters[GamePlayer::InputMoveLeft] += width - place.shift;
            else
                w.keyCounters[GamePlayer::InputMoveRight] += place.shift;
            target = place.column;
            w.emitInput();
            return;
        }
        if (dropped || (column != target && ++waited <= 40))
            return;
        dropped = true;
        ++w.keyCounters[GamePlayer::InputDropToGround];
        w.emitInput();
    }

    GLWidget &w;
    int planned = -1;
    int target = 0;
    int waited = 0;
    bool dropped = false;
};

} // namespace

class TestHudGame : public QObject
{
    Q_OBJECT

private slots:
    void hudOfAHostedGame()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const int port = support::freePort();
        QVERIFY(port > 0);
        writeWindowSettings(dir.path(), {{"Client/General/EnableStatsSP", false},
                                         {"Client/General/ShowPreview", 1},
                                         {"Client/Video/Quality", 0},
                                         {"Client/Player1/Name", "Tess"},
                                         {"Server/General/Port", port}});
        GameWindow game(dir.path(), {{1280, 1024, 32, 60}, {800, 600, 32, 60}});
        QVERIFY(game.show());
        QTRY_VERIFY(game.widget().hasFocus());
        QWindow *handle = game.handle();
        GLWidget &w = game.widget();
        const OverlayStyle &style = w.menus->overlay;
        const float s = style.scale;

        // "Singleplayer": the lobby lists this player, and the full panel
        // stands in the middle with the name, the boxes at the right.
        QTest::keyClick(handle, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(w.stack.base(), GuiLobby, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(w.players.playerSlots.size() == 1, 10000);
        const GamePlayer *own = w.players.playerSlots.value(w.players.ownSlots[0]);
        QVERIFY(own);
        QCOMPARE(own->name, QString("Tess"));
        QCOMPARE(own->connId, w.connectionId);
        QCOMPARE(w.players.kickCount, 0);

        QImage frame = w.grabFramebuffer();
        const QRect panel = w.hud->panel.panelRect(w.size(), w.mPlayers, true, false);
        const QRect scoreBox = w.hud->displays.boxRect(w.size(), int(108.0f * s + 20.0f));
        const QRect preview = w.hud->preview.panels(w.size(), 5, false, false).first();
        // Below the separator, above the first row: only the panel's fill.
        const int separator = panel.top() + int(30.0f * s);
        QVERIFY(isPanelDark(frame, QRect(panel.left() + 10, separator + 2, panel.width() - 20,
                                         int(35.0f * s) - int(30.0f * s) - 4)));
        QVERIFY(brightPixels(frame, QRect(panel.topLeft() + QPoint(5, 5),
                                          QSize(int(60 * s), int(18 * s)))) > 5);
        // The name row in the player's colour.
        QVERIFY(own->color >= 0 && own->color < playerColorCount);
        const QRect nameRow(panel.left() + 5, panel.top() + int(35 * s), int(100 * s), int(19 * s));
        QVERIFY(containsColour(frame, nameRow, Palette::sharedColor(own->color)));
        QVERIFY(isPanelDark(
            frame, QRect(scoreBox.left() + 10, scoreBox.top() + 1, scoreBox.width() - 20, 2)));
        QVERIFY(brightPixels(frame, scoreBox) > 5);

        // Ready: in the game the compact panel in the top-left corner, the
        // next block in the preview and the play time running.
        QTRY_VERIFY_WITH_TIMEOUT(!w.keysLocked, 5000);
        QTest::keyClick(handle, Qt::Key_R);
        QTRY_VERIFY_WITH_TIMEOUT(w.stack.base() == GuiGame && w.playTime.playTimeRunning, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(w.blockView.blocks().size() >= 2, 10000);
        frame = w.grabFramebuffer();
        const QRect compact = w.hud->panel.panelRect(w.size(), w.mPlayers, false, false);
        QCOMPARE(compact.topLeft(), QPoint(5, 5));
        QVERIFY(brightPixels(frame, QRect(compact.topLeft() + QPoint(5, 5),
                                          QSize(int(60 * s), int(18 * s)))) > 5);
        QVERIFY(containsColour(frame, preview, Palette::sharedColor(own->color)));

        // Steered until a row clears: its popup rises over the field. A game
        // that ends first (the blocks come at random) is followed by another.
        Steering steering(game.client, w);
        const auto popupOrOver = [&] {
            return !w.hud->popups.popups().isEmpty() || !w.playTime.playTimeRunning;
        };
        for (int game = 1; game <= 3; ++game) {
            QTRY_VERIFY_WITH_TIMEOUT(popupOrOver(), 120000);
            if (!w.hud->popups.popups().isEmpty())
                break;
            steering.reset();
            // Back in the lobby, whose keys unlock only a moment after it opens.
            QTRY_VERIFY_WITH_TIMEOUT(w.stack.base() == GuiLobby && !w.keysLocked, 10000);
            QTest::keyClick(handle, Qt::Key_R);
            QTRY_VERIFY_WITH_TIMEOUT(w.playTime.playTimeRunning, 20000);
        }
        QVERIFY(!w.hud->popups.popups().isEmpty());
        const int row = w.hud->popups.popups().first()->getRow();
        QVERIFY(w.hud->popups.popups().first()->getPoints() >= 10);
        QVERIFY(w.addedScore >= 10);
        const QImage withPopup = w.grabFramebuffer();
        w.hud->popups.clear();
        const QImage without = w.grabFramebuffer();
        // Between where it started and one row higher, in the middle, the
        // frame with the popup has the bright text that the one without lacks.
        const int players = w.fieldsizeX / columnsPerPlayer;
        const int lowest = PointsPopups::bottomEdge(w.height(), players, row, 0);
        const int highest = PointsPopups::bottomEdge(w.height(), players, row, 1500) -
                            QFontMetrics(style.fontTiny).height();
        const QRect over(w.width() / 2 - int(40 * s), highest - 2, int(80 * s),
                         lowest - highest + 4);
        QVERIFY2(brightPixels(withPopup, over) > brightPixels(without, over) + 10,
                 qPrintable(QStringLiteral("%1 %2")
                                .arg(brightPixels(withPopup, over))
                                .arg(brightPixels(without, over))));

        // Leave through the in-game menu's "Exit program".
        QTest::keyClick(handle, Qt::Key_Escape);
        QTest::keyClick(handle, Qt::Key_Up);
        QTest::keyClick(handle, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(game.quits, QList<int>{0}, 20000);
    }
};

BRIKWERK_OWN_DISPLAY_MAIN(TestHudGame, 1280, 1024)
#include "tst_hudgame.moc"
