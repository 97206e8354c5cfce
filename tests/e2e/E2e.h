#ifndef BRIKWERK_TESTS_E2E_E2E_H
#define BRIKWERK_TESTS_E2E_E2E_H

// The end-to-end tests' fixtures: the game program played from outside on
// an X server of its own, through real key and mouse events, and read back
// through its text tap (BRIKWERK_TEXT_TAP) and its window's pixels; the
// fake master server as a process.

#include "XDrive.h"

#include <QFile>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace e2e {

// Generous: the programs render in software, perhaps beside a busy suite.
constexpr int stateTimeoutMs = 30000;

// Runs the event loop until the condition holds, looking every 20 ms.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs = stateTimeoutMs);

// One record of the text tap: what one frame showed.
struct Frame
{
    struct Text
    {
        QRect rect;
        QString colour;
        QString text;
    };

    qint64 number = -1;
    QList<Text> texts;
    // The landed cells, "W row0/row1/..." from the floor up.
    QByteArray field;
    // The local players' falling blocks (units); null when none is known.
    QPoint tracked[2];
    // Key and mouse presses the program received so far, and how many of
    // them it dropped (keys while locked, clicks on no entry).
    qint64 presses = 0;
    qint64 dropped = 0;
    // The lobby's keys are locked (for a moment after it opens).
    bool keysLocked = false;
    // The GUI states from the base to the top: which screen this is.
    QList<int> screen;
    // An error message is shown.
    bool error = false;

    bool isValid() const { return number >= 0; }
    // A line that contains text, or the lines read as one text do (a
    // wrapped banner).
    bool shows(const QString &text) const;
    // The first line that is text, else the first that contains it; null
    // when none does.
    const Text *find(const QString &text) const;
    QString allText() const;
    // The lines drawn at the height of the first line that is text (a row
    // of a table), from left to right; empty when no line is text.
    QList<Text> row(const QString &text) const;
    // Landed boxes in the field.
    int landedCells() const;
    // The field's width in columns.
    int fieldWidth() const;
};

// Fails the test with what went wrong when a press (pressUntil and the
// like) did not bring its outcome.
#define E2E_PRESS(press)                                                                           \
    do {                                                                                           \
        const QString pressFault = (press);                                                        \
        QVERIFY2(pressFault.isEmpty(), qPrintable(pressFault));                                    \
    } while (false)

using Condition = std::function<bool(const Frame &)>;
// The frame shows the text.
Condition showing(const QString &text);
// The game has run: the player's block has moved since the first frame this
// condition was asked about that showed it. The block stands still through
// the start countdown, and the server ticks only after it, so a frame
// without the countdown alone does not tell.
Condition blockMoved(int player = 0);

// The brikwerk program on an X server of its own, in a scratch folder: the
// settings a test needs, no intro, no sound. If the test fails, the folder is
// kept and its path, the program's output and the last frame are printed.
class Game
{
public:
    // name: the first player's name (the second's gets a "2").
    explicit Game(const QString &name, const QVariantMap &settings = {});
    ~Game();
    Game(const Game &) = delete;
    Game &operator=(const Game &) = delete;

    // Writes masterserver.ini (a master server on loopback) before start().
    void setMasterServer(quint16 port);
    // Before start(): the program writes its frame trace (BRIKWERK_FRAME_TRACE).
    void traceFrames() { tracing = true; }
    // When the frame numbered `number` (the text tap's numbers) started, on
    // the monotonic clock, from the frame trace; 0 when it is not there.
    qint64 frameStartNs(qint64 number) const;
    // Starts the X server and the program; true once its window shows the
    // main menu.
    bool start();
    bool isRunning() const { return process.state() == QProcess::Running; }
    qint64 pid() const { return process.processId(); }
    // How the program ended: its exit code, or with CrashExit the signal
    // that ended it.
    QProcess::ExitStatus exitStatus() const { return process.exitStatus(); }
    int exitCode() const { return process.exitCode(); }
    QString filePath(const QString &name) const { return dir.filePath(name); }
    xdrive::Display &display() { return *x; }
    unsigned long window() const { return windowId; }

    // Input through XTEST; false when the event could not be made.
    bool key(unsigned long keysym);
    bool type(const QString &text);
    // Clicks the middle of the first line of the latest frame that contains
    // text; false when no line does.
    bool click(const QString &text, int button = 1);
    // A key pressed once the latest frame shows `ready` on a screen that
    // takes presses (its keys not locked, no error shown); then the whole
    // timeout waits for `outcome`. It is pressed again only when the program
    // says it dropped that press and a frame from the press to the one that
    // counts the drop shows why: the keys locked (for a key), another screen
    // or the text no longer where it was clicked (for a click). Never on a
    // mere delay, which could undo a press that was taken but shows late
    // (`r` toggles ready, Escape closes the menu it opened, a second Host
    // meets the game it started); and a press dropped with no reason shown
    // is a first press wrongly lost, which fails. An error shown on the way
    // ends the wait at once. Empty when the outcome showed; otherwise what
    // went wrong, with the error's or the last frame's text.
    QString keyUntil(unsigned long keysym, const Condition &ready, const Condition &outcome,
                     int timeoutMs = stateTimeoutMs);
    // Presses key once and waits until the line `text` is drawn in another
    // colour: e.g. Return ends a field's edit, and the next frame draws the
    // form's buttons enabled again and takes clicks on them.
    bool keyUntilRecoloured(unsigned long keysym, const QString &text,
                            int timeoutMs = stateTimeoutMs);
    // A click on text (ready: a frame shows it, and the frame that drew an
    // entry registered it for clicks) until the outcome shows, by the rule
    // of keyUntil.
    QString clickUntil(const QString &text, const Condition &outcome,
                       int timeoutMs = stateTimeoutMs);

    // Presses a sideways key of local player `player` once. Empty when that
    // player's falling block went exactly `columns` on (around the field's
    // ring), the same block throughout (it never rose, nothing landed), and
    // stayed in that column while it fell half a row further; the other
    // local player's block, if any, kept its column. Otherwise what went
    // wrong.
    QString stepSideways(unsigned long keysym, int player, int columns);

    // What it shows: the frames recorded so far are read on each call.
    Frame latest();
    // The frames that came after the frame numbered `after`.
    QList<Frame> framesAfter(qint64 after);
    bool waitFor(const Condition &condition, int timeoutMs = stateTimeoutMs);
    // The latest frame shows the text.
    bool waitForText(const QString &text, int timeoutMs = stateTimeoutMs);
    // The window's pixels (RGB32); null when it is not viewable.
    QImage grab();

    // With BRIKWERK_README_SHOTS naming a folder: once the screen is ready,
    // the game's own screenshot (F11), scaled to 640x512, as
    // folder/name.png. Nothing without the variable; false when the picture
    // did not come.
    bool saveReadmeShot(const QString &name,
                        const std::function<bool(const Frame &)> &ready = nullptr);

    // The program's output so far.
    QByteArray output() const;

private:
    // Whether a frame shown after the press made on `before` explains why
    // the program dropped that press.
    using DropReason = std::function<bool(const Frame &before, const Frame &frame)>;
    QString pressUntil(const std::function<bool(const Frame &before)> &press,
                       const Condition &ready, const Condition &outcome,
                       const DropReason &dropReason, int timeoutMs);
    bool clickOn(const Frame &frame, const QString &text, int button = 1);
    void readTap();

    QTemporaryDir dir;
    QString name;
    bool tracing = false;
    std::unique_ptr<xdrive::Xvfb> xvfb;
    std::unique_ptr<xdrive::Display> x;
    QProcess process;
    unsigned long windowId = 0;
    QFile tap;
    QByteArray pending;
    QList<Frame> frames;
    Frame current;
};

// When a process ended, on the monotonic clock (the frame trace's), noted by
// a thread that waits for that alone, however busy the test is meanwhile.
class EndStamp
{
public:
    explicit EndStamp(qint64 pid);
    ~EndStamp();
    EndStamp(const EndStamp &) = delete;
    EndStamp &operator=(const EndStamp &) = delete;

    // False when the process could not be watched.
    bool isWatching() const { return watcher.joinable(); }
    // 0 while it runs.
    qint64 ns() const { return ended.load(); }

private:
    int process = -1; // a pidfd
    int stop = -1;    // an eventfd
    std::atomic<qint64> ended{0};
    std::thread watcher;
};

// The fake master server program, on a loopback port of its own, with the
// built-in signing suffix.
class FakeMaster
{
public:
    FakeMaster();
    ~FakeMaster();

    bool isRunning() const { return port != 0; }
    quint16 udpPort() const { return port; }
    // Its event lines so far ("online 127.0.0.1:N", ...).
    QStringList lines();
    bool waitForLine(const QString &line, int timeoutMs = stateTimeoutMs);

private:
    QProcess process;
    QByteArray buffer;
    quint16 port = 0;
};

// Pixels that differ between two pictures of one size within a rectangle
// (by more than a little in any channel).
int changedPixels(const QImage &a, const QImage &b, const QRect &area);
// The same as a share of the rectangle's pixels (0 to 1; -1 for pictures of
// different sizes).
double changedShare(const QImage &a, const QImage &b, const QRect &area);
// Pixels brighter than black within a rectangle.
int litPixels(const QImage &image, const QRect &area);

} // namespace e2e

#endif
