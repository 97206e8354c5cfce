/*
 * Drives the game client from the outside, by a text tap and X input. Game writes settings.ini
 * into its temporary directory and starts the client under its own X server, with a tap file the
 * client appends frame blocks to. readTap parses those blocks into Frames holding positioned
 * texts, the field, press counters, screen ids and tracked blocks. Tests press keys or click, then
 * poll frames through waitUntil, which spins the event loop until a condition or deadline.
 * EndStamp timestamps a process's end on a thread; FakeMaster starts a helper and reads its port;
 * the pixel helpers compare grabbed images.
 */
#include "E2e.h"

#include "Waiting.h"
#include "model/GameConstants.h"
#include "network/MasterProtocol.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QImageWriter>
#include <QSettings>
#include <QTest>

#include <X11/keysym.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <memory>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace e2e {

// The condition is checked before any waiting, so one that already holds returns true at once, and
// even a zero timeout gets one check. QTest::qWait runs the event loop between checks, so process
// output keeps arriving while this spins.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    // QDeadlineTimer treats a negative timeout as a deadline that never expires.
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(20);
    }
    return true;
}

namespace {

// Empty when the variable is unset. That turns saveReadmeShot into a no-op and keeps video quality
// at 0 in each Game's settings.
QString readmeShotFolder()
{
    return qEnvironmentVariable("BRIKWERK_README_SHOTS");
}

// What became of a press, as the text tap tells it.
enum class PressFate
{
    // Unseen until a frame's press counter rises above the one before the press. The press is
    // Dropped if that frame's dropped counter also rose, otherwise Taken.
    Unseen,
    Taken,
    Dropped,
};

} // namespace

// --- Frame -------------------------------------------------------------------

const Frame::Text *Frame::find(const QString &text) const
{
    // An exact match wins over an earlier line that only contains the text. The returned pointer
    // points into texts, so it is valid only while this Frame lives unchanged.
    for (const Text &line : texts) {
        if (line.text == text)
            return &line;
    }
    for (const Text &line : texts) {
        if (line.text.contains(text))
            return &line;
    }
    return nullptr;
}

QString Frame::allText() const
{
    QStringList lines;
    for (const Text &line : texts)
        lines << line.text;
    // Joining with single spaces lets shows match a phrase split over neighbouring entries, e.g.
    // "GAME" and "OVER" in two entries match "GAME OVER".
    return lines.join(QLatin1Char(' '));
}

bool Frame::shows(const QString &text) const
{
    return find(text) || allText().contains(text);
}

QList<Frame::Text> Frame::row(const QString &text) const
{
    // Collects the found line and every entry whose top edge is exactly equal to its top, left to
    // right. The sort is stable, so equal left edges keep tap order. Unknown text gives an empty
    // list.
    const Text *line = find(text);
    QList<Text> cells;
    if (!line)
        return cells;
    for (const Text &cell : texts) {
        if (cell.rect.top() == line->rect.top())
            cells.append(cell);
    }
    std::stable_sort(cells.begin(), cells.end(),
                     [](const Text &a, const Text &b) { return a.rect.left() < b.rect.left(); });
    return cells;
}

int Frame::landedCells() const
{
    // Counts the bytes after the first space that are neither '.' nor '/'. For example, "3 ab./"
    // gives 6 - 1 - 1 - 1 - 1 = 2. A field with no space counts 0.
    const int rows = field.indexOf(' ');
    return rows < 0 ? 0 : int(field.size() - rows - field.count('.') - field.count('/') - 1);
}

int Frame::fieldWidth() const
{
    // The number before the first space, or the whole field if there is none; toInt yields 0 for
    // non-numbers, which stepSideways treats as no field.
    const qsizetype end = field.indexOf(' ');
    return (end < 0 ? field : field.left(end)).toInt();
}

Condition showing(const QString &text)
{
    // Captures the text by value, so the condition may outlive the caller's string.
    return [text](const Frame &frame) { return frame.shows(text); };
}

Condition blockMoved(int player)
{
    // Shared so that every copy of the condition remembers the same first position. The first
    // non-null tracked point is stored, and the condition holds once the block is elsewhere. A
    // tracked point of (0, 0) counts as no block.
    auto first = std::make_shared<QPoint>();
    return [first, player](const Frame &frame) {
        const QPoint at = frame.tracked[player];
        if (at.isNull())
            return false;
        if (first->isNull())
            *first = at;
        return at != *first;
    };
}

// --- Game --------------------------------------------------------------------

Game::Game(const QString &name, const QVariantMap &settings) : name(name)
{
    QSettings ini(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    const QVariantMap defaults = {
        {QStringLiteral("Client/General/ShowIntro"), false},
        {QStringLiteral("Client/Audio/PlaySounds"), false},
        {QStringLiteral("Client/General/EnableStatsSP"), false},
        {QStringLiteral("Client/Player1/Name"), name},
        {QStringLiteral("Client/Player2/Name"), name + QLatin1Char('2')},
        // The cheapest room, as software rendering shares the machine; the
        // pictures for the README show the default one.
        {QStringLiteral("Client/Video/Quality"), readmeShotFolder().isEmpty() ? 0 : 2},
        {QStringLiteral("Server/General/Ranked"), false},
    };
    // Defaults go in first, so a key given in settings overrides the default of the same name;
    // QSettings writes the file when it goes out of scope.
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
        ini.setValue(it.key(), it.value());
    for (auto it = settings.cbegin(); it != settings.cend(); ++it)
        ini.setValue(it.key(), it.value());
}

Game::~Game()
{
    // Killed, not terminated, with at most five seconds to exit.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
    }
    if (QTest::currentTestFailed()) {
        // On failure the directory is kept for inspection, and the last 4000 bytes of output are
        // printed with the final frame.
        dir.setAutoRemove(false);
        const Frame last = latest();
        qWarning().noquote() << "Game" << name << "in" << dir.path() << "- output:\n"
                             << QString::fromLocal8Bit(output().right(4000)) << "\nlast frame"
                             << last.number << ":" << last.allText() << "\nfield:" << last.field;
        // A failed step may only be what follows from the lost connection
        // (a key then goes to the main menu): the test says so.
        const QString lost = QStringLiteral("The connection to the server was lost.");
        // Only the first frame showing the lost-connection text is reported, as an extra failure
        // ahead of the real one.
        for (const Frame &frame : std::as_const(frames)) {
            if (frame.shows(lost)) {
                QTest::qFail(qPrintable(QStringLiteral("Game %1 showed \"%2\" in frame %3, "
                                                       "before this failure")
                                            .arg(name, lost)
                                            .arg(frame.number)),
                             __FILE__, __LINE__);
                break;
            }
        }
    }
}

void Game::setMasterServer(quint16 port)
{
    // Written beside settings.ini in the game's directory, which is the client's working
    // directory.
    QSettings ini(dir.filePath(QStringLiteral("masterserver.ini")), QSettings::IniFormat);
    ini.setValue(QStringLiteral("Master/General/Address"), QStringLiteral("127.0.0.1"));
    ini.setValue(QStringLiteral("Master/General/Port"), port);
}

bool Game::start()
{
    // Each step that fails returns false; whatever was created stays for the destructor.
    if (!dir.isValid())
        return false;
    xvfb = std::make_unique<xdrive::Xvfb>();
    if (!xvfb->isRunning())
        return false;
    x = std::make_unique<xdrive::Display>(xvfb->displayName());
    if (!x->isOpen() || !x->hasXTest())
        return false;

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(xvfb->displayName()));
    // The same path is opened by readTap once the process has started.
    env.insert(QStringLiteral("BRIKWERK_TEXT_TAP"), dir.filePath(QStringLiteral("tap.txt")));
    // Not a test of the peer timeouts: a starved machine must not end its games.
    env.insert(QStringLiteral("BRIKWERK_PEER_TIMEOUT"),
               QString::number(support::patientTiming().serverPeerTimeout));
    if (tracing)
        env.insert(QStringLiteral("BRIKWERK_FRAME_TRACE"),
                   dir.filePath(QStringLiteral("trace.txt")));
    // Stops a platform setting inherited from the test's environment from reaching the client, so
    // it uses the X server named by DISPLAY.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    // Only when none is inherited: a private runtime directory with owner-only permissions.
    if (!env.contains(QStringLiteral("XDG_RUNTIME_DIR"))) {
        QDir(dir.path()).mkdir(QStringLiteral("runtime"));
        QFile::setPermissions(dir.filePath(QStringLiteral("runtime")), QFileDevice::ReadOwner |
                                                                           QFileDevice::WriteOwner |
                                                                           QFileDevice::ExeOwner);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("runtime")));
    }
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(dir.path());
    // Both channels go to output.txt, which output() reads back.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardOutputFile(dir.filePath(QStringLiteral("output.txt")));
    // The game goes with the test, however the test ends.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    process.start(QStringLiteral(BRIKWERK_CLIENT_PATH), {});
    if (!process.waitForStarted(10000))
        return false;
    tap.setFileName(dir.filePath(QStringLiteral("tap.txt")));
    // The window is looked up by process id until found. Start-up counts as done once the tap
    // shows "Singleplayer" and the window holds the focus.
    if (!waitUntil([&] {
            if (windowId == 0)
                windowId = x->findWindow(process.processId());
            return windowId != 0 && latest().shows(QStringLiteral("Singleplayer"));
        }))
        return false;
    // The game takes the keyboard itself (no window manager gives it here).
    return waitUntil([&] { return x->focusWindow() == windowId; });
}

qint64 Game::frameStartNs(qint64 number) const
{
    // One line per frame drawn, "F <start> <end> ...", as the tap counts them.
    QFile trace(dir.filePath(QStringLiteral("trace.txt")));
    // Frame n is trace line n - 1. Returns 0 with no trace file, for n below 1 or beyond the file,
    // or for a line not starting with "F". Each call rereads the whole file.
    if (number < 1 || !trace.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> lines = trace.readAll().split('\n');
    if (number > lines.size())
        return 0;
    const QList<QByteArray> fields = lines.at(number - 1).split(' ');
    return fields.value(0) == "F" ? fields.value(1).toLongLong() : 0;
}

bool Game::key(unsigned long keysym)
{
    // False before start has opened a display.
    return x && x->tapKey(keysym);
}

bool Game::type(const QString &text)
{
    return x && x->typeText(text);
}

bool Game::click(const QString &text, int button)
{
    return clickOn(latest(), text, button);
}

bool Game::clickOn(const Frame &frame, const QString &text, int button)
{
    const Frame::Text *line = frame.find(text);
    if (!x || !line)
        return false;
    // Tap rectangles are relative to the window, so the window's top-left is added to click the
    // text's centre in screen coordinates.
    const QRect window = x->geometry(windowId);
    x->click(window.topLeft() + line->rect.center(), button);
    return true;
}

QString Game::pressUntil(const std::function<bool(const Frame &)> &press, const Condition &ready,
                         const Condition &outcome, const DropReason &dropReason, int timeoutMs)
{
    // One deadline covers every attempt. Returns an empty string when the outcome shows, or else a
    // message saying how far the last press got. Only a press that was dropped, with a reason
    // shown, is made again.
    const QDeadlineTimer deadline(timeoutMs);
    // Never negative, so once time runs out each later wait still checks once.
    auto remaining = [&] { return int(qMax<qint64>(0, deadline.remainingTime())); };
    auto lastFrame = [&] {
        const Frame last = latest();
        return QStringLiteral("last frame %1: %2").arg(last.number).arg(last.allText());
    };
    for (int attempt = 1;; ++attempt) {
        Frame before;
        if (!waitUntil(
                [&] {
                    before = latest();
                    // Presses go only to a frame that is ready, has its keys unlocked and shows no
                    // error.
                    return before.isValid() && ready(before) && !before.keysLocked && !before.error;
                },
                remaining()))
            return QStringLiteral("no screen to press on (press %1); %2")
                .arg(attempt)
                .arg(lastFrame());
        if (!press(before))
            return QStringLiteral("press %1 could not be made; %2").arg(attempt).arg(lastFrame());
        // What became of the press is read off the first frame that counts
        // it; the outcome may come later. A drop needs its reason shown on
        // the way there.
        PressFate fate = PressFate::Unseen;
        bool reasonShown = false;
        qint64 countedIn = -1;
        QString fault;
        bool done = false;
        // Only frames numbered after the one pressed on are scanned, each exactly once across
        // polls.
        qint64 seen = before.number;
        waitUntil(
            [&] {
                for (const Frame &frame : framesAfter(seen)) {
                    seen = frame.number;
                    // The outcome is checked before the error flag, so a frame showing both counts
                    // as success.
                    if (outcome(frame)) {
                        done = true;
                        return true;
                    }
                    if (frame.error) {
                        fault = QStringLiteral("after press %1 an error (frame %2): %3")
                                    .arg(attempt)
                                    .arg(frame.number)
                                    .arg(frame.allText());
                        return true;
                    }
                    // Once the fate is known, later frames are checked only for outcome and error.
                    if (fate != PressFate::Unseen)
                        continue;
                    // Checked before the counters, so the frame that counts the drop may itself
                    // show the reason.
                    reasonShown = reasonShown || dropReason(before, frame);
                    // For example, with presses 5 and dropped 2 before the press, a frame with 6
                    // and 3 means Dropped, and one with 6 and 2 means Taken.
                    if (frame.presses > before.presses) {
                        fate =
                            frame.dropped > before.dropped ? PressFate::Dropped : PressFate::Taken;
                        countedIn = frame.number;
                    }
                    // A drop ends the scan at once, so the press can be made again on the next
                    // ready frame.
                    if (fate == PressFate::Dropped)
                        return true;
                }
                return false;
            },
            remaining());
        if (done)
            return QString();
        if (!fault.isEmpty())
            return fault;
        if (fate == PressFate::Unseen)
            return QStringLiteral("press %1 never reached the program; %2")
                .arg(attempt)
                .arg(lastFrame());
        if (fate == PressFate::Taken)
            return QStringLiteral("press %1 was taken, but its outcome did not show; %2")
                .arg(attempt)
                .arg(lastFrame());
        if (!reasonShown)
            return QStringLiteral("press %1 was dropped (frame %2) by a screen that took "
                                  "presses (frame %3): no frame between showed a reason; %4")
                .arg(attempt)
                .arg(countedIn)
                .arg(before.number)
                .arg(lastFrame());
        // Dropped for a reason shown: the next frame that takes presses gets
        // it again.
    }
}

QString Game::keyUntil(unsigned long keysym, const Condition &ready, const Condition &outcome,
                       int timeoutMs)
{
    // Keys are dropped only while the lobby's keys are locked.
    return pressUntil([&](const Frame &) { return key(keysym); }, ready, outcome,
                      [](const Frame &, const Frame &frame) { return frame.keysLocked; },
                      timeoutMs);
}

bool Game::keyUntilRecoloured(unsigned long keysym, const QString &text, int timeoutMs)
{
    // The text's colour in the current frame is the reference. There is one press and no retry;
    // the result is false if the text is not shown or the key fails.
    const Frame before = latest();
    const Frame::Text *line = before.find(text);
    if (!line || !key(keysym))
        return false;
    const QString colour = line->colour;
    return waitFor(
        [&](const Frame &f) {
            const Frame::Text *now = f.find(text);
            return now && now->colour != colour;
        },
        timeoutMs);
}

QString Game::clickUntil(const QString &text, const Condition &outcome, int timeoutMs)
{
    // A click is dropped where no entry is registered: on another screen
    // (before its first frame registered its entries) or where the text
    // has moved away from.
    auto elsewhere = [&](const Frame &before, const Frame &frame) {
        // Explained when the screen ids differ, the text is missing from either frame, or its
        // rectangle moved.
        const Frame::Text *clicked = before.find(text);
        const Frame::Text *now = frame.find(text);
        return frame.screen != before.screen || !clicked || !now || now->rect != clicked->rect;
    };
    return pressUntil([&](const Frame &before) { return clickOn(before, text); },
                      [&](const Frame &frame) { return frame.find(text) != nullptr; }, outcome,
                      elsewhere, timeoutMs);
}

QString Game::stepSideways(unsigned long keysym, int player, int columns)
{
    const Frame start = latest();
    const QPoint from = start.tracked[player];
    const QPoint other = start.tracked[1 - player];
    // The field width in tracked units; a width of 0 means no field was parsed.
    const int span = start.fieldWidth() * unitsPerCell;
    if (from.isNull() || span <= 0)
        return QStringLiteral("no falling block of player %1 to move").arg(player);
    // The double modulo wraps negative steps, since % keeps the dividend's sign. With width 10 and
    // u units per cell, x 0 and columns -1 give ((-u % 10u) + 10u) % 10u = 9u; x 9u and columns 1
    // give 0.
    const int to = ((from.x() + columns * unitsPerCell) % span + span) % span;
    if (!key(keysym))
        return QStringLiteral("the key could not be pressed");

    QString fault;
    QPoint last = from;
    int movedAtY = 0;
    bool moved = false;
    bool settled = false;
    qint64 seen = start.number;
    waitUntil([&] {
        for (const Frame &frame : framesAfter(seen)) {
            seen = frame.number;
            const QPoint at = frame.tracked[player];
            // A vanished block, one tracked higher up (y grows), or a changed field means the
            // block landed before the step settled.
            if (at.isNull() || at.y() > last.y() || frame.field != start.field) {
                fault = QStringLiteral("the block of player %1 landed at (%2, %3) (frame %4) "
                                       "before %5")
                            .arg(player)
                            .arg(last.x())
                            .arg(last.y())
                            .arg(frame.number)
                            .arg(moved ? QStringLiteral("its move settled")
                                       : QStringLiteral("it moved"));
            } else if (!other.isNull() && frame.tracked[1 - player].x() != other.x()) {
                fault = QStringLiteral("the other player's block went from x %1 to %2 (frame %3)")
                            .arg(other.x())
                            .arg(frame.tracked[1 - player].x())
                            .arg(frame.number);
            } else if (at.x() != from.x() && at.x() != to) {
                fault = QStringLiteral("the block went from x %1 to %2, not to %3 (frame %4)")
                            .arg(from.x())
                            .arg(at.x())
                            .arg(to)
                            .arg(frame.number);
            } else if (moved && at.x() != to) {
                fault = QStringLiteral("the block went back to x %1 (frame %2)")
                            .arg(at.x())
                            .arg(frame.number);
            }
            if (!fault.isEmpty())
                return true;
            last = at;
            if (!moved && at.x() == to) {
                moved = true;
                movedAtY = at.y();
            }
            // Half a row further down, a second step would long have shown.
            if (moved && at.y() <= movedAtY - unitsPerCell / 2) {
                settled = true;
                return true;
            }
        }
        return false;
    });
    if (!fault.isEmpty())
        return fault;
    if (!settled) {
        // Whether the key reached the program, and whether frames came on.
        const Frame end = latest();
        const QString seenSince =
            QStringLiteral(" (frames %1 to %2 since the key, the block last at (%3, %4), "
                           "presses %5 then %6)")
                .arg(start.number)
                .arg(end.number)
                .arg(end.tracked[player].x())
                .arg(end.tracked[player].y())
                .arg(start.presses)
                .arg(end.presses);
        return (moved ? QStringLiteral("the block moved but did not fall on")
                      : QStringLiteral("the block of player %1 stayed at x %2")
                            .arg(player)
                            .arg(from.x())) +
               seenSince;
    }
    return QString();
}

void Game::readTap()
{
    // Opening is retried on every call, since the client creates the file only after it starts.
    if (!tap.isOpen() && !tap.open(QIODevice::ReadOnly))
        return;
    pending += tap.readAll();
    qsizetype end;
    // Only complete blocks ending in "end\n" are parsed; a partial block stays in pending until
    // the rest is written.
    while ((end = pending.indexOf("end\n")) >= 0) {
        Frame frame;
        for (const QByteArray &raw : pending.left(end).split('\n')) {
            const QString line = QString::fromUtf8(raw);
            if (line.startsWith(QLatin1String("frame "))) {
                frame.number = line.mid(6).toLongLong();
            } else if (line.startsWith(QLatin1String("text "))) {
                // "text x y w h colour words": the words are rejoined with single spaces; lines
                // with fewer than six parts are skipped.
                const QStringList parts = line.split(QLatin1Char(' '));
                if (parts.size() < 6)
                    continue;
                frame.texts.append(
                    {QRect(parts[1].toInt(), parts[2].toInt(), parts[3].toInt(), parts[4].toInt()),
                     parts[5], parts.mid(6).join(QLatin1Char(' '))});
            } else if (line.startsWith(QLatin1String("field "))) {
                frame.field = raw.mid(6);
            } else if (line.startsWith(QLatin1String("presses "))) {
                const QStringList parts = line.split(QLatin1Char(' '));
                frame.presses = parts.value(1).toLongLong();
                frame.dropped = parts.value(2).toLongLong();
            } else if (line.startsWith(QLatin1String("screen"))) {
                // Every id after the keyword is kept in order; repeated spaces are skipped.
                const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
                for (qsizetype i = 1; i < parts.size(); ++i)
                    frame.screen.append(parts[i].toInt());
            } else if (line == QLatin1String("locked")) {
                frame.keysLocked = true;
            } else if (line == QLatin1String("error")) {
                frame.error = true;
            } else if (line.startsWith(QLatin1String("tracked "))) {
                const QStringList parts = line.split(QLatin1Char(' '));
                const int player = parts.value(1).toInt();
                // Only players 0 and 1, with exactly x and y given, are stored; any other tracked
                // line is ignored.
                if (parts.size() == 4 && (player == 0 || player == 1))
                    frame.tracked[player] = QPoint(parts[2].toInt(), parts[3].toInt());
            }
        }
        // Four more bytes drop the "end\n" marker together with the block.
        pending.remove(0, end + 4);
        frames.append(frame);
        current = frame;
    }
}

Frame Game::latest()
{
    // Reads the tap first, so the result is the newest complete frame written so far.
    readTap();
    return current;
}

QList<Frame> Game::framesAfter(qint64 after)
{
    readTap();
    QList<Frame> result;
    // Every parsed frame is kept, so any earlier number can be asked for; the result keeps arrival
    // order.
    for (const Frame &frame : std::as_const(frames)) {
        if (frame.number > after)
            result.append(frame);
    }
    return result;
}

bool Game::waitFor(const Condition &condition, int timeoutMs)
{
    return waitUntil([&] { return condition(latest()); }, timeoutMs);
}

bool Game::waitForText(const QString &text, int timeoutMs)
{
    return waitFor([&](const Frame &frame) { return frame.shows(text); }, timeoutMs);
}

QImage Game::grab()
{
    // A null image before start has opened a display.
    return x ? x->grab(windowId) : QImage();
}

bool Game::saveReadmeShot(const QString &name, const std::function<bool(const Frame &)> &ready)
{
    const QString folder = readmeShotFolder();
    // Without a folder nothing is saved and the call succeeds.
    if (folder.isEmpty())
        return true;
    if (ready && !waitFor(ready))
        return false;
    const QDir shots(dir.filePath(QStringLiteral("screenshots")));
    const QStringList pattern{QStringLiteral("sc_*.png")};
    // Counting the files first tells a new screenshot from older ones; F11 asks the client for
    // one.
    const qsizetype before = shots.entryList(pattern, QDir::Files).size();
    if (!key(XK_F11))
        return false;
    QImage shot;
    // The file may still be written when it shows up.
    if (!waitUntil([&] {
            const QStringList files = shots.entryList(pattern, QDir::Files, QDir::Name);
            // The last file by name is loaded; a failed load is retried on the next poll.
            return files.size() > before && shot.load(shots.filePath(files.last()));
        }))
        return false;
    // 256 colours, dithered: a quarter of the bytes, and the same to the eye.
    const QImage small = shot.scaled(640, 512, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_Indexed8, Qt::DiffuseDither);
    QImageWriter writer(QDir(folder).filePath(name + QStringLiteral(".png")));
    writer.setQuality(0); // the strongest compression
    return writer.write(small);
}

QByteArray Game::output() const
{
    QFile file(dir.filePath(QStringLiteral("output.txt")));
    // Empty when the file cannot be opened.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// --- EndStamp ----------------------------------------------------------------

EndStamp::EndStamp(qint64 pid)
{
    // The process descriptor becomes readable when the process ends, and the eventfd lets the
    // destructor wake the thread. If either cannot be made, no thread runs and nothing is stamped.
    process = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
    stop = ::eventfd(0, EFD_CLOEXEC);
    if (process < 0 || stop < 0)
        return;
    watcher = std::thread([this] {
        pollfd fds[2] = {{process, POLLIN, 0}, {stop, POLLIN, 0}};
        // Waits with no timeout and retries only when interrupted by a signal.
        while (::poll(fds, 2, -1) < 0 && errno == EINTR) {
        }
        if (fds[0].revents != 0) {
            timespec ts{};
            clock_gettime(CLOCK_MONOTONIC, &ts);
            // Stamped only if the process ended, not on a stop request. For example, 12 s and 5 ns
            // give 12000000005.
            ended.store(qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec);
        }
    });
}

EndStamp::~EndStamp()
{
    if (watcher.joinable()) {
        const quint64 one = 1;
        (void)!::write(stop, &one, sizeof one);
        watcher.join();
    }
    // The descriptors are closed only after the join, so the thread never polls a closed
    // descriptor.
    for (int fd : {process, stop}) {
        if (fd >= 0)
            ::close(fd);
    }
}

// --- FakeMaster --------------------------------------------------------------

FakeMaster::FakeMaster()
{
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    // Standard error is forwarded; standard output is parsed for a "port N" line.
    process.start(QStringLiteral(E2E_FAKE_MASTER_PATH), {MasterProtocol::defaultSigningSuffix()});
    if (!process.waitForStarted(10000))
        return;
    // Ends once a port line is seen or the helper stops running; otherwise port keeps the value it
    // had.
    waitUntil([&] {
        for (const QString &line : lines()) {
            if (line.startsWith(QLatin1String("port ")))
                port = quint16(line.mid(5).toUInt());
        }
        return port != 0 || process.state() != QProcess::Running;
    });
}

FakeMaster::~FakeMaster()
{
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
    }
}

QStringList FakeMaster::lines()
{
    // The buffer holds all output since start, so every call returns every line, including an
    // incomplete last one.
    buffer += process.readAllStandardOutput();
    return QString::fromUtf8(buffer).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool FakeMaster::waitForLine(const QString &line, int timeoutMs)
{
    // The whole line must match.
    return waitUntil([&] { return lines().contains(line); }, timeoutMs);
}

// --- pixels ------------------------------------------------------------------

int changedPixels(const QImage &a, const QImage &b, const QRect &area)
{
    // Returns -1 for images of different sizes. The area is clipped to the image, and scan lines
    // are read as QRgb, so the images need 32 bits per pixel.
    if (a.size() != b.size())
        return -1;
    const QRect r = area & a.rect();
    int changed = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const auto *la = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *lb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = r.left(); x <= r.right(); ++x) {
            // A pixel counts as changed when any of red, green or blue differs by more than 8.
            if (qAbs(qRed(la[x]) - qRed(lb[x])) > 8 || qAbs(qGreen(la[x]) - qGreen(lb[x])) > 8 ||
                qAbs(qBlue(la[x]) - qBlue(lb[x])) > 8)
                ++changed;
        }
    }
    return changed;
}

double changedShare(const QImage &a, const QImage &b, const QRect &area)
{
    const QRect r = area & a.rect();
    const int changed = changedPixels(a, b, r);
    // A share from 0 to 1, e.g. 50 changed in a 10 by 10 area gives 0.5; it is -1 for a size
    // mismatch or an empty area.
    return changed < 0 || r.isEmpty() ? -1.0 : double(changed) / (double(r.width()) * r.height());
}

int litPixels(const QImage &image, const QRect &area)
{
    const QRect r = area & image.rect();
    int lit = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = r.left(); x <= r.right(); ++x)
            lit += qGray(line[x]) > 24;
    }
    return lit;
}

} // namespace e2e
