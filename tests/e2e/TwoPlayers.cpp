/*
 * Drives two players' game programs from joining a dedicated server, through readying, to pausing
 * and resuming, and checks what their screens show. start builds the server, an optional delaying
 * relay for Anna, and both Games, then walks each through the menus by clicks and key presses
 * until both blocks move. The other functions wait on text-tap frames and fail the running test
 * with a described frame. countsAndRuns and holds walk the frames after a given number, keeping
 * the last one seen so each poll reads only new frames. holds also reads the frame trace, which
 * start switches on for both programs.
 */
#include "TwoPlayers.h"

#include "LinkRelay.h"

#include "client/GuiState.h"

#include <QFile>
#include <QTest>

#include <X11/keysym.h>

namespace e2e {

const QString pausedText = QStringLiteral("Game paused...");
const QString resumingText = QStringLiteral("Resuming in");

namespace {

const QString lobbyHint = QStringLiteral("Press 'r' when you are ready.");
const QString continueGame = QStringLiteral("Continue game");

// One and a half seconds in nanoseconds: 1500 * 1,000,000 = 1,500,000,000, built in qint64 because
// it exceeds int.
constexpr qint64 holdNs = 1500 * qint64(1000000);

// The screen list runs from base to top, so its last entry is the screen on top; -1 when the frame
// carries no screen.
int top(const Frame &f)
{
    return f.screen.value(f.screen.size() - 1, -1);
}

// The number of the latest frame in the program's frame trace, one line
// per frame drawn ("F <start> <end> ..."); 0 before the first.
qint64 lastTraced(const Game &game)
{
    // The trace sits in the game's scratch folder; a missing or unreadable file counts as no frame
    // yet.
    QFile trace(game.filePath(QStringLiteral("trace.txt")));
    if (!trace.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray lines = trace.readAll();
    // A line still being written is not counted.
    return lines.count('\n');
}

} // namespace

// The menu's key is taken there.
bool inGame(const Frame &f)
{
    // Needing the block known, not just the game screen, waits until Escape reaches a screen that
    // takes it.
    return top(f) == GuiGame && !f.tracked[0].isNull();
}

bool menuOpen(const Frame &f)
{
    // Both the menu on top and its button drawn, so letGo has something to click.
    return top(f) == GuiGameMenu && f.find(continueGame);
}

QString statusOf(const Frame &f, const QString &name)
{
    // Scans the cells on the name's row left to right; the first status word wins, and a name not
    // drawn gives an empty row and so an empty status.
    for (const Frame::Text &cell : f.row(name)) {
        if (cell.text == QLatin1String("Playing") || cell.text == QLatin1String("Pausing"))
            return cell.text;
    }
    return QString();
}

bool playingIn(const Frame &f, const QString &name)
{
    return statusOf(f, name) == QLatin1String("Playing");
}

bool pausingIn(const Frame &f, const QString &name)
{
    return statusOf(f, name) == QLatin1String("Pausing");
}

QString describe(const Frame &f)
{
    return QStringLiteral("frame %1 (screen %2, block at (%3, %4)): %5")
        .arg(f.number)
        .arg(top(f))
        .arg(f.tracked[0].x())
        .arg(f.tracked[0].y())
        .arg(f.allText());
}

TwoPlayers::TwoPlayers() = default;
TwoPlayers::~TwoPlayers() = default;

void TwoPlayers::start(int delayOfAMs)
{
    // A port above 0 means the server came up.
    server = std::make_unique<soak::ServerRunner>();
    const int port = server->start(QStringLiteral(BRIKWERK_SERVER_PATH));
    QVERIFY(port > 0);
    const auto joining = [](int port) {
        return QVariantMap{
            {QStringLiteral("Cache/General/IP"), QStringLiteral("127.0.0.1:%1").arg(port)}};
    };
    int portOfA = port;
    // A negative delay joins Anna directly; otherwise she connects to the relay's port, which
    // forwards to the server with the delay both ways. Bert always connects directly.
    if (delayOfAMs >= 0) {
        relayA = std::make_unique<LinkRelay>(quint16(port));
        QVERIFY(relayA->port() != 0);
        relayA->delay(delayOfAMs, delayOfAMs);
        portOfA = relayA->port();
    }
    gameA = std::make_unique<Game>(QStringLiteral("Anna"), joining(portOfA));
    gameB = std::make_unique<Game>(QStringLiteral("Bert"), joining(port));
    // Tracing must be on before start, since holds reads frame start times later.
    for (Game *game : {gameA.get(), gameB.get()}) {
        game->traceFrames();
        QVERIFY(game->start());
        E2E_PRESS(game->clickUntil(QStringLiteral("Multiplayer"),
                                   showing(QStringLiteral("Join (direct)"))));
        E2E_PRESS(game->clickUntil(QStringLiteral("Join (direct)"),
                                   showing(QStringLiteral("IP-Address:"))));
        E2E_PRESS(game->clickUntil(QStringLiteral("Connect"), showing(lobbyHint)));
    }
    // Both lobbies list both names before anyone readies, so Anna's ready finds Bert there and the
    // game waits for him.
    for (Game *game : {gameA.get(), gameB.get()}) {
        QVERIFY(game->waitFor([](const Frame &f) {
            return f.find(QStringLiteral("Anna")) && f.find(QStringLiteral("Bert"));
        }));
    }
    // Anna readies first and is told to wait; Bert's ready completes the set and brings the
    // countdown.
    E2E_PRESS(gameA->keyUntil(XK_r, showing(lobbyHint),
                              showing(QStringLiteral("Waiting for other players..."))));
    E2E_PRESS(gameB->keyUntil(XK_r, showing(lobbyHint), showing(QStringLiteral("Starting in"))));
    for (Game *game : {gameA.get(), gameB.get()})
        QVERIFY2(game->waitFor(blockMoved()), qPrintable(describe(game->latest())));
}

void TwoPlayers::pause(const Player &who, const Player &other)
{
    // Escape is pressed only in the running game with the block known; the menu opening is the
    // outcome.
    E2E_PRESS(who.game.keyUntil(XK_Escape, inGame, menuOpen));
    QVERIFY2(other.game.waitFor(
                 [&](const Frame &f) { return f.shows(pausedText) && pausingIn(f, who.name); }),
             qPrintable(QStringLiteral("%1 pressed Escape; %2's screen: %3")
                            .arg(who.name, other.name, describe(other.game.latest()))));
    QVERIFY2(who.game.waitFor([&](const Frame &f) { return pausingIn(f, who.name); }),
             qPrintable(describe(who.game.latest())));
}

void TwoPlayers::letGo(const Player &who, const Condition &outcome)
{
    // The outcome counts only with the game back on top, so a frame that still shows the menu does
    // not end the wait.
    E2E_PRESS(who.game.clickUntil(continueGame,
                                  [&](const Frame &f) { return top(f) == GuiGame && outcome(f); }));
}

void TwoPlayers::countsAndRuns(const Player &p, qint64 after)
{
    // The first frame after `after` that shows the count is kept; later frames still counting are
    // skipped, and the wait ends once the block stands elsewhere than in that frame.
    Frame counting;
    QString fault;
    qint64 seen = after;
    const bool ran = waitUntil([&] {
        for (const Frame &f : p.game.framesAfter(seen)) {
            seen = f.number;
            if (!counting.isValid()) {
                if (f.shows(resumingText))
                    counting = f;
                continue;
            }
            if (f.shows(resumingText))
                continue;
            // Once the count has ended, the pause text coming back means the game did not resume.
            if (f.shows(pausedText)) {
                fault = QStringLiteral("after the count: ") + describe(f);
                return true;
            }
            // Frames without a known block prove nothing and are passed over.
            if (!f.tracked[0].isNull() && f.tracked[0] != counting.tracked[0])
                return true;
        }
        return false;
    });
    QVERIFY2(fault.isEmpty(), qPrintable(p.name + QStringLiteral("'s screen ") + fault));
    QVERIFY2(ran, qPrintable(p.name + QStringLiteral("'s screen: ") +
                             (counting.isValid() ? QStringLiteral("counted, then ")
                                                 : QStringLiteral("no count; ")) +
                             describe(p.game.latest())));
}

void TwoPlayers::holds(const Player &p, qint64 after, const Condition &from, const Condition &each)
{
    Frame first;
    qint64 firstNs = 0;
    qint64 seen = after;
    qint64 drawn = 0;
    QString fault;
    // A still screen draws a frame only for an event: each nudge of the
    // pointer (over the corner beside the player panel, where nothing
    // reacts) brings one. The text tap records a frame only when it differs
    // from the last record: a frame drawn without a record showed the same.
    const QPoint corner = p.game.display().geometry(p.game.window()).topLeft();
    int nudges = 0;
    const bool spanned = waitUntil([&] {
        // The x offset alternates 2, 3, 2, ... so each poll really moves the pointer and draws a
        // frame.
        p.game.display().movePointer(corner + QPoint(2 + (nudges++ & 1), 2));
        // The latest frame drawn is traced before it is recorded: the one
        // before it is the latest whose record, if any, is there to read.
        const qint64 judged = lastTraced(p.game) - 1;
        for (const Frame &f : p.game.framesAfter(seen)) {
            // Later frames wait for the next poll; seen stays below them.
            if (f.number > judged)
                break;
            seen = f.number;
            if (!first.isValid()) {
                if (!from(f))
                    continue;
                first = f;
                firstNs = p.game.frameStartNs(f.number);
            }
            // Every frame is compared with the first: a moved block or a changed field breaks the
            // hold.
            if (!each(f) || f.tracked[0] != first.tracked[0] || f.field != first.field) {
                fault = QStringLiteral("%1, held since %2").arg(describe(f), describe(first));
                return true;
            }
        }
        // At least one judged frame must follow the first before a span is measured.
        if (!first.isValid() || judged <= first.number)
            return false;
        // E.g. first frame 100, judged 160: 61 frames drawn; the hold passes once their start
        // times lie 1.5 s apart.
        drawn = judged - first.number + 1;
        return p.game.frameStartNs(judged) - firstNs >= holdNs;
    });
    QVERIFY2(fault.isEmpty(), qPrintable(p.name + QStringLiteral("'s screen: ") + fault));
    QVERIFY2(spanned, qPrintable(p.name + QStringLiteral("'s screen: ") +
                                 (first.isValid() ? QStringLiteral("held since ") +
                                                        describe(first) + QStringLiteral(", now ")
                                                  : QStringLiteral("never held; ")) +
                                 describe(p.game.latest())));
    qInfo().noquote() << p.name << "held for" << drawn << "frames drawn from frame" << first.number;
}

} // namespace e2e
