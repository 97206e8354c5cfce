#include "gui/KeyboardInput.h"

#include "gui/GLWidget.h"
#include "gui/GameClock.h"
#include "gui/GameKeys.h"
#include "gui/RepeatPairs.h"
#include "gui/Screenshot.h"
#include "gui/TextInput.h"
#include "gui/TextTap.h"
#include "gui/WidgetMenus.h"
#include "model/GamePlayer.h"

#include <QDir>
#include <QKeyEvent>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

bool isTextState(GuiState state)
{
    return state >= GuiHostName && state <= GuiChat;
}

bool isUpKey(int key)
{
    return key == Qt::Key_Up || key == Qt::Key_W;
}

bool isDownKey(int key)
{
    return key == Qt::Key_Down || key == Qt::Key_S;
}

bool isReturnKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// The widget no longer gets the keyboard's releases: they go to the window
// that has the focus now, or nowhere.
class KeyboardLoss : public QObject
{
public:
    KeyboardLoss(QWidget *widget, std::function<void()> lost)
        : widget(widget), lost(std::move(lost))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != widget)
            return false;
        switch (event->type()) {
        case QEvent::FocusOut:
        case QEvent::WindowDeactivate:
        case QEvent::Hide:
            lost();
            break;
        case QEvent::ActivationChange:
            if (!widget->isActiveWindow())
                lost();
            break;
        default:
            break;
        }
        return false;
    }

private:
    QWidget *widget;
    std::function<void()> lost;
};

} // namespace

KeyboardInput::KeyboardInput(GLWidget &widget, const GameClock &clock)
    : w(widget), clock(clock),
      pairs(std::make_unique<RepeatPairs>([this](const QKeyEvent &event) { released(event); })),
      loss(std::make_unique<KeyboardLoss>(&widget, [this] { releaseHeldKeys(); }))
{}

KeyboardInput::~KeyboardInput() = default;

void KeyboardInput::keyPress(QKeyEvent *event)
{
    const RepeatPairs::Press kind = pairs->press(*event);
    // The second half of a repeat pair that Qt did not mark: a repeat like
    // any other from here on.
    std::unique_ptr<QKeyEvent> repeat;
    if (kind != RepeatPairs::Press::New && !event->isAutoRepeat()) {
        repeat = std::make_unique<QKeyEvent>(event->type(), event->key(), event->modifiers(),
                                             event->nativeScanCode(), event->nativeVirtualKey(),
                                             event->nativeModifiers(), event->text(), true,
                                             quint16(event->count()), event->device());
        repeat->setTimestamp(event->timestamp());
    }
    QKeyEvent *seen = repeat ? repeat.get() : event;
    pressed(seen);
    if (kind == RepeatPairs::Press::Repeat)
        stillHeld(event->key());
    else if (kind == RepeatPairs::Press::Resumed)
        heldAgain(event->key());
    if (w.textTap)
        w.textTap->keyPressed(*seen);
}

void KeyboardInput::pressed(QKeyEvent *event)
{
    const int key = event->key();
    const bool autoRepeat = event->isAutoRepeat();
    const GuiState top = w.stack.top();
    const GuiState base = w.stack.base();

    if (key == Qt::Key_F11) {
        if (!autoRepeat)
            takeScreenshot();
        return;
    }
    // Held keys repeat only in the text fields.
    if (autoRepeat && !isTextState(top))
        return;
    if (key == Qt::Key_Return && event->modifiers() == Qt::AltModifier) {
        if (!autoRepeat)
            emit w.toggleFullscreen();
        return;
    }
    // Not over a message or error screen: the error's timer pops the top, and
    // it must find the error screen there.
    if ((key == Qt::Key_T || key == Qt::Key_U) && (base == GuiLobby || base == GuiGame) &&
        top != GuiPlayerName1 && top != GuiPlayerName2 && top != GuiChat && top != GuiMessage) {
        w.openChatInput(key);
        return;
    }

    if (isTextState(top)) {
        w.textInput->keyPress(event);
        return;
    }
    switch (top) {
    case GuiLobby:
        lobbyKey(key);
        return;
    case GuiGame:
        gameKey(key);
        return;
    case GuiMessage:
        // Escape takes an error screen away; on any other message screen it
        // gives up what the screen waits for.
        if (key == Qt::Key_Escape) {
            if (w.stack.errorShown)
                w.dismissError();
            else
                emit w.abortAction();
        }
        return;
    default:
        break;
    }
    if (Screen *screen = w.menus->screens.screenFor(top))
        screen->keyPressed(key);
}

void KeyboardInput::keyRelease(QKeyEvent *event)
{
    pairs->release(*event);
}

void KeyboardInput::released(const QKeyEvent &event)
{
    const int key = event.key();
    endedHold = 0;
    if (key == Qt::Key_Tab) {
        if (w.tabHeld && w.stack.top() == GuiGame)
            endedHold = key;
        showPlayerPanel(false);
        return;
    }
    const int counter = GameKeys::releasedCounter(key, w.splitscreen, w.invertControls);
    if (counter < 0)
        return;
    if (w.keyHeld[counter])
        endedHold = key;
    w.keyHeld[counter] = false;
    w.repeatTimers[counter]->stop();
}

void KeyboardInput::stillHeld(int key)
{
    // A repeat that fell due while the release was held back comes now.
    const int counter = GameKeys::releasedCounter(key, w.splitscreen, w.invertControls);
    if (counter >= 0 && w.keyHeld[counter] && !w.repeatTimers[counter]->isActive())
        repeatKey(counter);
}

void KeyboardInput::heldAgain(int key)
{
    // The key's release was passed on before its press came: what the
    // release ended goes on, on the cadence it had.
    const bool ended = endedHold == key && key != 0;
    endedHold = 0;
    if (!ended)
        return;
    if (key == Qt::Key_Tab) {
        if (w.stack.top() == GuiGame)
            showPlayerPanel(true);
        return;
    }
    const int counter = GameKeys::releasedCounter(key, w.splitscreen, w.invertControls);
    if (counter < 0 || w.stack.base() != GuiGame)
        return;
    w.keyHeld[counter] = true;
    w.repeatTimers[counter]->start(int(std::max<qint64>(0, repeatDue[counter] - clock.nowMs())));
}

void KeyboardInput::repeatKey(int counter)
{
    if (counter < 0 || counter >= GameKeys::counterCount || !w.keyHeld[counter])
        return;
    // Its release is held back: the repeat waits, its timer stopped, for
    // what that release turns out to be (stillHeld).
    if (GameKeys::releasedCounter(pairs->heldBackKey(), w.splitscreen, w.invertControls) ==
        counter) {
        w.repeatTimers[counter]->stop();
        return;
    }
    const qint64 now = clock.nowMs();
    repeatDue[counter] =
        GameKeys::nextRepeatDue(repeatDue[counter], now, GameKeys::repeatMs(counter));
    w.repeatTimers[counter]->start(int(repeatDue[counter] - now));
    // Like a press, a repeat counts only while the play clock runs: the server
    // would play every repeat of a pause after it. A key still held when the
    // game runs again goes on repeating.
    if (!w.playTime.playTimeRunning)
        return;
    ++w.keyCounters[counter];
    w.emitInput();
}

void KeyboardInput::releaseHeldKeys()
{
    pairs->clear();
    endedHold = 0;
    std::fill(std::begin(w.keyHeld), std::end(w.keyHeld), false);
    for (QTimer *timer : w.repeatTimers)
        timer->stop();
    if (w.tabHeld)
        showPlayerPanel(false);
}

int KeyboardInput::heldBackKey() const
{
    return pairs->heldBackKey();
}

void KeyboardInput::takeScreenshot()
{
    // Without alpha: the overlay's translucency is no part of the picture.
    const QImage frame = w.grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    if (!frame.isNull())
        saveScreenshot(frame, QDir::current());
}

void KeyboardInput::openGameMenu()
{
    emit w.setMenuOpen(true);
    w.pushGuiState(GuiGameMenu, true);
}

void KeyboardInput::lobbyKey(int key)
{
    // A key still held from the menu must not act in the lobby.
    if (w.keysLocked) {
        ++w.pressesDropped;
        return;
    }
    if (key == Qt::Key_Escape)
        openGameMenu();
    else if (isUpKey(key) || isDownKey(key))
        moveKickEntry(isUpKey(key));
    else if (isReturnKey(key))
        w.activateMenuEntry(w.currentEntry, false);
    else if (key == Qt::Key_A || key == Qt::Key_D)
        changeColor(0, key == Qt::Key_A);
    else if (key == Qt::Key_Left || key == Qt::Key_Right)
        changeColor(w.splitscreen ? 1 : 0, key == Qt::Key_Left);
    else if (key == Qt::Key_R)
        emit w.changedReady();
}

void KeyboardInput::gameKey(int key)
{
    const bool secondPlayer = GameKeys::isSecondPlayerKey(key, w.splitscreen);
    if (!secondPlayer) {
        if (key == Qt::Key_Escape) {
            openGameMenu();
            return;
        }
        if (key == Qt::Key_Tab) {
            showPlayerPanel(true);
            return;
        }
    }
    // The host's player panel takes the arrows for the kick list.
    if (w.tabHeld && w.host) {
        if (isUpKey(key) || isDownKey(key))
            moveKickEntry(isUpKey(key));
        else if (isReturnKey(key))
            w.activateMenuEntry(w.currentEntry, false);
        return;
    }
    if (!secondPlayer && key == Qt::Key_R) {
        emit w.changedReady();
        return;
    }
    // Not before the start, not while paused, not for a spectator.
    if (!w.playTime.playTimeRunning || w.spectating)
        return;
    const int counter = GameKeys::pressedCounter(key, w.splitscreen, w.invertControls);
    if (counter >= 0)
        pressGameKey(counter);
}

void KeyboardInput::pressGameKey(int counter)
{
    ++w.keyCounters[counter];
    if (GameKeys::repeats(counter)) {
        w.keyHeld[counter] = true;
        repeatDue[counter] = clock.nowMs() + GameKeys::firstRepeatMs;
        w.repeatTimers[counter]->start(GameKeys::firstRepeatMs);
    }
    w.emitInput();
}

void KeyboardInput::moveKickEntry(bool backwards)
{
    w.currentEntry = GameKeys::stepKickEntry(w.currentEntry, w.players.kickCount, backwards);
}

void KeyboardInput::changeColor(int player, bool backwards)
{
    // Only a player still waiting in the lobby chooses a colour.
    const GamePlayer *record = w.players.playerSlots.value(w.players.ownSlots[player]);
    if (!record || record->status != GamePlayer::Connected)
        return;
    int &color = player == 0 ? w.color1 : w.color2;
    color = GameKeys::stepColor(color, backwards);
    emit w.setColors(w.color1, w.color2);
}

void KeyboardInput::showPlayerPanel(bool shown)
{
    w.tabHeld = shown;
    const GuiState top = w.stack.top();
    if (shown) {
        if (!w.host)
            return;
        // The kick rows are registered anew under the pointer.
        w.clearHash();
        w.setCursor(w.customCursor);
        w.setMouseTracking(true);
        return;
    }
    if (top == GuiLobby || top == GuiGame)
        w.clearHash();
    if (top == GuiGame) {
        w.setCursor(w.windowed ? w.customCursor : QCursor(Qt::BlankCursor));
        w.setMouseTracking(false);
    }
}
