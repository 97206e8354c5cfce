// The head-up display as a player sees it at 1280x1024 with the system's
// font, against the dedicated server: in the lobby the own row shows every
// colour between "<" and ">", and in a running game a latecomer spectates;
// the compact panels and the Tab panels of both show the players, the
// spectator and their pings. No text on any of these screens is drawn over
// another.

#include "E2e.h"
#include "ServerRunner.h"

#include <QSet>
#include <QTest>

#include <X11/keysym.h>

using namespace e2e;

namespace {

const QString lobbyHint = QStringLiteral("Press 'r' when you are ready.");
const QStringList colourWords{"Auto", "Red", "Blue", "Green", "Yellow", "Magenta", "Cyan"};

// The game's banner lines: centred on the screen by design, under the Tab
// panel, which is held only for a look.
bool isBanner(const Frame::Text &text)
{
    for (const char *line : {"Game paused...", "Waiting for other game to finish...",
                             "Starting in", "Resuming in"}) {
        if (text.text.startsWith(QLatin1String(line)))
            return true;
    }
    return false;
}

// "" when no two texts of the frame overlap (the game's banner aside); else
// the two.
QString overlap(const Frame &frame)
{
    for (qsizetype i = 0; i < frame.texts.size(); ++i) {
        for (qsizetype j = i + 1; j < frame.texts.size(); ++j) {
            const Frame::Text &a = frame.texts.at(i);
            const Frame::Text &b = frame.texts.at(j);
            if (a.rect.intersects(b.rect) && !isBanner(a) && !isBanner(b))
                return QStringLiteral("\"%1\" at %2..%3 over \"%4\" at %5..%6, frame %7")
                    .arg(a.text)
                    .arg(a.rect.left())
                    .arg(a.rect.right())
                    .arg(b.text)
                    .arg(b.rect.left())
                    .arg(b.rect.right())
                    .arg(frame.number);
        }
    }
    return QString();
}

// The colour word of the own row in the lobby: the text after "<".
QString ownColour(const Frame &frame)
{
    const QList<Frame::Text> row = frame.row(QStringLiteral("<"));
    for (qsizetype i = 0; i + 1 < row.size(); ++i) {
        if (row.at(i).text == QStringLiteral("<"))
            return row.at(i + 1).text;
    }
    return QString();
}

// Every ping of the panel measured (none at 999 any more).
bool pingsMeasured(const Frame &frame)
{
    return !frame.find(QStringLiteral("999"));
}

} // namespace

class TestHudLayout : public QObject
{
    Q_OBJECT

private slots:
    void lobbyColoursAndTabPanels()
    {
        soak::ServerRunner server;
        const int port = server.start(QStringLiteral(BRIKWERK_SERVER_PATH),
                                      "General\\Name=HUD E2E\nGeneral\\Ranked=false\n");
        QVERIFY(port > 0);
        const QString address = QStringLiteral("127.0.0.1:%1").arg(port);

        // Names of the widest letters, as long as a name is kept.
        Game player(QString(16, QLatin1Char('W')));
        Game latecomer(QString(16, QLatin1Char('M')));
        QVERIFY(player.start());
        QVERIFY(latecomer.start());
        const auto join = [&](Game &game, const Condition &joined) {
            QVERIFY(game.click(QStringLiteral("Multiplayer")));
            QVERIFY(game.waitForText(QStringLiteral("Join (direct)")));
            QVERIFY(game.click(QStringLiteral("Join (direct)")));
            QVERIFY(game.waitForText(QStringLiteral("IP-Address:")));
            QVERIFY(game.click(QStringLiteral("IP-Address:")));
            QVERIFY(game.type(address));
            QVERIFY(game.waitForText(address));
            QVERIFY(game.keyUntilRecoloured(XK_Return, QStringLiteral("Connect")));
            E2E_PRESS(game.clickUntil(QStringLiteral("Connect"), joined));
        };
        join(player, showing(lobbyHint));
        if (QTest::currentTestFailed())
            return;

        // Every colour in turn, framed for choosing, beside "Waiting".
        QSet<QString> seen;
        for (int press = 0; press < 2 * colourWords.size() && seen.size() < colourWords.size();
             ++press) {
            const QString before = ownColour(player.latest());
            E2E_PRESS(player.keyUntil(XK_d, showing(lobbyHint), [&](const Frame &f) {
                const QString now = ownColour(f);
                return !now.isEmpty() && now != before && f.find(QStringLiteral("Waiting"));
            }));
            const Frame frame = player.latest();
            seen << ownColour(frame);
            QVERIFY2(overlap(frame).isEmpty(), qPrintable(overlap(frame)));
        }
        QCOMPARE(seen, QSet<QString>(colourWords.begin(), colourWords.end()));

        // The game starts and is paused at once (alone on a narrow field the
        // player's game would soon be over); the latecomer joins it as a
        // spectator.
        E2E_PRESS(player.keyUntil(XK_r, showing(lobbyHint), blockMoved()));
        E2E_PRESS(player.keyUntil(
            XK_Escape, [](const Frame &f) { return !f.shows(QStringLiteral("Starting in")); },
            [](const Frame &f) {
                return f.shows(QStringLiteral("Continue game")) && f.find(QStringLiteral("Pausing"));
            }));
        join(latecomer, showing(QStringLiteral("Spectating")));
        if (QTest::currentTestFailed())
            return;

        // The compact panel and the Tab panel of each, the spectator listed
        // and every ping measured: the latecomer's during the pause, the
        // player's once the game goes on.
        const auto panels = [](Game &game, const QString &playerStatus) {
            const auto listed = [&](const Frame &f) {
                return f.find(QStringLiteral("Spectating")) && f.find(playerStatus) &&
                       pingsMeasured(f);
            };
            QVERIFY(game.waitFor(listed));
            const Frame compact = game.latest();
            QVERIFY2(overlap(compact).isEmpty(), qPrintable(overlap(compact)));
            // Tab held: the full panel until it is let go.
            QVERIFY(game.display().pressKey(XK_Tab));
            const bool shown = game.waitFor(
                [&](const Frame &f) { return f.find(QStringLiteral("Color:")) && listed(f); });
            const Frame full = game.latest();
            QVERIFY(game.display().releaseKey(XK_Tab));
            QVERIFY2(shown, "Tab held showed no full player panel");
            QVERIFY2(overlap(full).isEmpty(), qPrintable(overlap(full)));
        };
        panels(latecomer, QStringLiteral("Pausing"));
        if (QTest::currentTestFailed())
            return;
        E2E_PRESS(player.clickUntil(QStringLiteral("Continue game"), [](const Frame &f) {
            return !f.shows(QStringLiteral("Continue game"));
        }));
        panels(player, QStringLiteral("Playing"));
    }
};

QTEST_GUILESS_MAIN(TestHudLayout)
#include "tst_hudlayout.moc"
