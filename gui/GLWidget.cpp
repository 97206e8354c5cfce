/*
 * The game's main widget: it builds the GL surface, scene, GUI state stack, sound channels, input
 * handlers, menus and frame loop, and routes the client's signals (blocks, moves, merges,
 * messages, errors, scores, play time) into them. The slots that add, move or merge blocks, and
 * the field width, change blockView while holding blockMutex, the lock paintGL takes around the
 * text tap. paintGL draws one frame from the snapshot frameInputs() builds, between
 * frameClock.hold() and release(). Frames are timed by the frame loop: frameTimer's timeout
 * reaches it through updateFrames(). Screen changes go through the stack, which is handed
 * applyGuiState as its first callback.
 */
#include "gui/GLWidget.h"

#include "client/Client.h"
#include "gui/DisplayModes.h"
#include "gui/FrameLoop.h"
#include "gui/FrameTrace.h"
#include "gui/KeyboardInput.h"
#include "gui/MouseInput.h"
#include "gui/SoundChannels.h"
#include "gui/TextInput.h"
#include "gui/TextTap.h"
#include "gui/WidgetFrames.h"
#include "gui/WidgetMenus.h"
#include "gui/WidgetRules.h"
#include "menus/Overlay.h"
#include "menus/ResolutionList.h"
#include "model/GameBlock.h"
#include "model/GameMovement.h"
#include "resources/ClientResources.h"
#include "scene/FieldGeometry.h"
#include "scene/FrameLayout.h"

#include <QBitmap>
#include <QCoreApplication>
#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPainter>
#include <QSignalMapper>

#include <algorithm>

// Reads the settings from the client with GuiSettings::from and otherwise builds exactly as the
// other constructor.
GLWidget::GLWidget(QWidget *parent, Client *client, uint resWidth, uint resHeight,
                   const Services &services)
    : GLWidget(parent, GuiSettings::from(*client), resWidth, resHeight, services)
{}

// scene and frameReuse are built on the surface made from this widget; the stack gets three
// callbacks: apply a new state, tell the text input a state was dropped, and refresh the animation
// timers.
GLWidget::GLWidget(QWidget *parent, const GuiSettings &options, uint resWidth, uint resHeight,
                   const Services &services)
    : QWidget(parent), resWidth(resWidth), resHeight(resHeight), surface(makeWidgetSurface(*this)),
      scene(surface), frameReuse(surface),
      stack([this](GuiState state, bool resetEntry) { applyGuiState(state, resetEntry); },
            [this](GuiState state) { textInput->dropped(state); },
            [this] { keepAnimationTimers(*this); }),
      playTime(*services.clock), services(services), frameClock(*services.clock)
{
    initClientResources();
    // The cursor's hot spot is its top left corner (0, 0); its bitmap and mask come from two
    // resource images.
    customCursor = QCursor(QBitmap::fromImage(QImage(QStringLiteral(":/cursors/bitmap"))),
                           QBitmap::fromImage(QImage(QStringLiteral(":/cursors/mask"))), 0, 0);
    // Does nothing unless rotating is already set; otherwise it stops the orbit, zeroes both
    // camera offsets and refreshes the animation timers.
    setRotation(false);

    sounds = new SoundChannels(services.soundSinks, this);
    // Pointers to the channels' buffers, indexed by channel, so that a sound is played by naming
    // its channel (Land, Point).
    for (int id = 0; id < SoundChannels::channelCount; ++id)
        soundBuffers[id] = &sounds->soundBuffers[id];

    keyMapper = new QSignalMapper(this);
    // One repeat timer per game key index 0-9, single-shot so each fires once per start, with that
    // key's own GameKeys::repeatMs interval; the mapper turns timer i's timeout into repeatKey(i).
    for (int i = 0; i < 10; ++i) {
        repeatTimers[i] = new QTimer(this);
        repeatTimers[i]->setSingleShot(true);
        // A held key's cadence: a coarse timer may run early or late by 5 %.
        repeatTimers[i]->setTimerType(Qt::PreciseTimer);
        repeatTimers[i]->setInterval(GameKeys::repeatMs(i));
        connect(repeatTimers[i], &QTimer::timeout, keyMapper, qOverload<>(&QSignalMapper::map));
        keyMapper->setMapping(repeatTimers[i], i);
    }
    connect(keyMapper, &QSignalMapper::mappedInt, this, &GLWidget::repeatKey);
    unlockTimer = new QTimer(this);
    unlockTimer->setSingleShot(true);
    // After the lobby is entered, applyGuiState locks the keys and starts this; 500 ms later
    // unlockKeys() clears keysLocked.
    unlockTimer->setInterval(500);
    connect(unlockTimer, &QTimer::timeout, this, &GLWidget::unlockKeys);

    // Fixed periods: video and blink 20 ms, camera 35 ms, frame rate count 1 s; text message and
    // GUI state are single-shot after 5 s.
    videoTimer.setInterval(20);
    fpsTimer.setInterval(1000);
    textMessageTimer.setInterval(5000);
    textMessageTimer.setSingleShot(true);
    guiStateTimer.setInterval(5000);
    guiStateTimer.setSingleShot(true);
    cameraTimer.setInterval(35);
    blinkTimer.setInterval(20);
    connect(&fpsTimer, &QTimer::timeout, this, &GLWidget::updateFPS);
    connect(&frameTimer, &QTimer::timeout, this, &GLWidget::updateFrames);
    connect(&textMessageTimer, &QTimer::timeout, this, &GLWidget::setNextTextMessage);
    connect(&guiStateTimer, &QTimer::timeout, this, qOverload<>(&GLWidget::setNextGuiState));
    connect(&cameraTimer, &QTimer::timeout, this, &GLWidget::moveCamera);
    connect(&blinkTimer, &QTimer::timeout, this, &GLWidget::blink);
    connect(&videoTimer, &QTimer::timeout, this, &GLWidget::playVideo);
    // updateFPS() runs each second, so fps is the number of frames drawn in the last second.
    fpsTimer.start();
    // Falling blocks are drawn continuously, everything else when it changes.
    frameLoop = makeWidgetFrameLoop(*this);
    frameTrace = FrameTrace::fromEnvironment();
    // Without services.animate the loop is built but not started, and no frames are scheduled
    // here.
    if (services.animate)
        frameLoop->start();

    setAutoFillBackground(false);
    surfaceContainer = placeWidgetSurface(*this, surface);
    menus = std::make_unique<WidgetMenus>(*this);
    keyboard = std::make_unique<KeyboardInput>(*this, *services.clock);
    textInput = std::make_unique<TextInput>(*this);
    mouse = std::make_unique<MouseInput>(*this);
    hud = std::make_unique<WidgetHud>(*this, frameClock);
    textTap = TextTap::fromEnvironment();
    credits = CreditsScreen::buildCredits();

    // The values the menus show and change: options, forms, server filters.
    menus->takeSettings(options);
    scene.setQuality(quality);
    color1 = options.color1;
    color2 = options.color2;

    // The intro's video advances only with animation on; otherwise the intro state is entered
    // without its timer.
    if (showIntro) {
        setBaseState(GuiIntro, QString());
        if (services.animate)
            videoTimer.start();
    } else {
        setBaseState(GuiMainMenu, QString());
    }
    // Run once the menus exist; it adds the display's sizes to resolutions and picks the entry
    // that matches the requested size.
    findResolutions();
}

GLWidget::~GLWidget()
{
    // The surface and its context go after this stopped being a GLWidget.
    releaseGlNames();
}

QSize GLWidget::minimumSizeHint() const
{
    return QSize(640, 480);
}

// --- GL set-up, frame and teardown -------------------------------------------

void GLWidget::initializeGL()
{
    // Set before the scene makes its GL objects, so that releaseGlNames() frees them later.
    glInitialized = true;
    scene.initializeGL(enableVSync);
}

void GLWidget::releaseGlNames()
{
    if (!glInitialized)
        return;
    // Cleared first, so that a second call does nothing and the objects are released only once.
    glInitialized = false;
    scene.releaseGL();
    frameReuse.releaseGL();
}

void GLWidget::setQuality(int quality)
{
    this->quality = quality;
    scene.setQuality(quality);
}

void GLWidget::setVSync(bool on)
{
    scene.setVSync(on);
}

void GLWidget::resizeGL(int w, int h)
{
    // Menu entry rectangles and chat line starts depend on the widget's size and are measured
    // again; aspect and the viewport follow the new size.
    clearHash();
    chatLineStarts.clear();
    aspect = sceneAspect(w, h);
    menus->resize(w, h);
    glViewport(0, 0, w, h);
}

void GLWidget::paintGL()
{
    if (frameTrace)
        frameTrace->frameStarted();
    frameClock.hold();
    frameReuse.paint(scene, *this, frameInputs());
    // Counted per drawn frame and reset by updateFPS() each second.
    ++frames;
    if (frameTrace)
        frameTrace->frameEnded(blockView.trackedPosition(0), blockView.trackedPosition(1));
    if (textTap) {
        // The tap reads blockView, so it takes the same lock as the slots that change blocks.
        QMutexLocker lock(&blockMutex);
        textTap->afterFrame(*this, [this](QPainter &painter) { paintOverlay(painter); }, blockView,
                            {pressesDropped, stack.top() == GuiLobby && keysLocked,
                             stack.errorShown && stack.top() == GuiMessage, stack.guiStates});
    }
    hud->endFrame();
    frameClock.release();
}

FrameInputs GLWidget::frameInputs() const
{
    FrameInputs in;
    in.overlay.states = stack.guiStates;
    in.overlay.errorShown = stack.errorShown;
    in.overlay.bannersEmpty = stack.messages.isEmpty();
    in.overlay.chatEmpty = hud->chat.isEmpty();
    in.overlay.splitscreen = splitscreen;
    in.overlay.showFPS = showFPS;
    in.overlay.showPreview = showPreview;
    in.overlay.tabHeld = tabHeld;
    in.overlay.scale = scale();
    in.overlay.score = score;
    in.overlay.addedScore = addedScore;
    in.overlay.playTimeMs = playTime.shownMs();
    in.continuous = blocksFalling(stack.guiStates, stack.errorShown, playTime.playTimeRunning);
    in.scene.aspect = aspect;
    in.scene.blocks = &blockView;
    in.scene.showPointers = showPointers;
    for (int p = 0; p < 2; ++p) {
        in.scene.cameraOffset[p] = cameraOffset[p];
        // One colour for all blocks: the viewport's local player's, none
        // before the player list names that player.
        const GamePlayer *own = players.playerSlots.value(players.ownSlots[p]);
        // -1 means no override: ignoreColors is off or the slot has no player yet; with
        // ignoreColors on and the own player's colour 5, every block in that viewport is drawn in
        // colour 5.
        in.scene.overrideColor[p] = ignoreColors && own ? own->color : -1;
    }
    return in;
}

void GLWidget::paintOverlay(QPainter &painter)
{
    ::paintOverlay(painter, *this, frameInputs().overlay, height());
}

void GLWidget::drawVersionLine(QPainter &painter, int height)
{
    painter.setFont(fontVersion());
    painter.setPen(QColor(255, 255, 255, 255));
    // Clamped at zero so that a tiny widget gives an empty rectangle: a width of 3 gives 0, not
    // -2.
    painter.drawText(QRect(5, 0, std::max(0, width() - 5), std::max(0, height - 5)),
                     Qt::AlignLeft | Qt::AlignBottom | Qt::TextWordWrap,
                     applicationName + QLatin1Char(' ') + applicationVersion);
}

// --- GUI state stack ---------------------------------------------------------

void GLWidget::pushGuiState(GuiState state, bool resetEntry)
{
    stack.push(state, resetEntry);
}

void GLWidget::applyGuiState(GuiState state, bool resetEntry)
{
    clearHash();
    applyCursor();
    // Reads the stack's top rather than the state passed in; pointer moves are reported only while
    // the cursor is visible.
    setMouseTracking(isCursorVisible(stack.top(), host, tabHeld));
    if (resetEntry)
        currentEntry = firstEntryOf(state);
    if (state == GuiLobby) {
        // A key still held from the menu must not act in the lobby.
        std::fill(std::begin(keyHeld), std::end(keyHeld), false);
        keysLocked = true;
        // keyHeld is cleared and keysLocked set before the 500 ms unlock timer starts, so no press
        // counts in the lobby until it fires.
        unlockTimer->start();
    }
}

void GLWidget::applyCursor()
{
    // A window always shows the custom cursor; fullscreen hides it unless the state shows one.
    if (isCursorVisible(stack.top(), host, tabHeld) || windowed)
        setCursor(customCursor);
    else
        setCursor(Qt::BlankCursor);
}

void GLWidget::setWindowed(bool windowed)
{
    this->windowed = windowed;
    applyCursor();
}

void GLWidget::setBaseState(GuiState state, QString message)
{
    stack.setBase(state, message);
}

void GLWidget::setTopState(GuiState state, QString message)
{
    stack.setTop(state, message);
}

void GLWidget::setLastState()
{
    stack.popClientScreen();
}

void GLWidget::setNextGuiState(bool resetCurrentMenuEntry)
{
    stack.pop(resetCurrentMenuEntry);
}

void GLWidget::setNextGuiState()
{
    stack.pop(true);
}

void GLWidget::resetGui(bool resetPlayers, int mPlayers, bool splitscreen, bool host, bool spec,
                        int cId)
{
    if (resetPlayers) {
        // A new connection: nothing of the last one's game stays on screen
        // or held (its countdown text, its popups, keys held as it ended).
        players.reset();
        stack.resetToBase();
        countdownText.clear();
        hud->popups.clear();
        keyboard->releaseHeldKeys();
    }
    this->mPlayers = mPlayers;
    this->splitscreen = splitscreen;
    this->host = host;
    spectating = spec;
    connectionId = cId;

    setRotation(false);

    addedScore = 0;
    // Only the stored values change; rotation, play time and key counters go back to their
    // starting state on each call, whether or not players are reset.
    score = -1;
    playTime.reset();
    std::fill(std::begin(keyCounters), std::end(keyCounters), 0);
    std::fill(std::begin(keyHeld), std::end(keyHeld), false);

    blockView.reset(); // blocks, grid, row counters, unknown moves, tracked places
}

// --- block view --------------------------------------------------------------

void GLWidget::setFieldsizeX(int sizeX)
{
    // An invalid width is logged and ignored: fieldsizeX, blockView and the scene keep the
    // previous one.
    if (!isValidFieldWidth(sizeX)) {
        qWarning("Ignoring a field width of %d columns", sizeX);
        return;
    }
    fieldsizeX = sizeX;
    {
        // Only blockView needs the lock; the scene is updated after it is released.
        QMutexLocker lock(&blockMutex);
        blockView.setFieldsizeX(sizeX);
    }
    scene.setFieldsizeX(sizeX);
}

void GLWidget::processNewBlock(GameBlock *block)
{
    QMutexLocker lock(&blockMutex);
    blockView.addBlock(block);
}

void GLWidget::processMoveBlocks(QList<GameMovement *> movements, QList<int> activeBlockIds)
{
    bool packetLoss;
    {
        QMutexLocker lock(&blockMutex);
        packetLoss = blockView.moveBlocks(movements, activeBlockIds);
    }
    // Emitted after the lock is released, so the signal's receivers never run while blockMutex is
    // held.
    if (packetLoss)
        emit noticedPacketLoss();
}

void GLWidget::processMergeBlocks(QList<GameMovement *> movements)
{
    MergeOutcome outcome;
    {
        QMutexLocker lock(&blockMutex);
        outcome = blockView.mergeBlocks(movements);
    }
    // With two landed blocks and one cleared row, three sounds are requested: Land twice, then
    // Point once.
    if (playSounds) {
        // One land sound per landed block and one point sound per row;
        // replays queue on their channel.
        for (int i = 0; i < outcome.landedBlocks; ++i)
            playSound(soundBuffers[SoundChannels::Land]);
        for (int i = 0; i < outcome.clearedRows; ++i)
            playSound(soundBuffers[SoundChannels::Point]);
    }
    // A popup only when rows were cleared; the points are still added to addedScore through
    // scoreSum in every case.
    if (outcome.clearedRows > 0)
        hud->addPoints(outcome.points, outcome.popupRow);
    addedScore = scoreSum(addedScore, outcome.points);
}

void GLWidget::displayError(QString message, bool leaveGame)
{
    stack.showError(message, leaveGame);
    // After 5 s setNextGuiState() pops the error screen, unless dismissError() stops the timer
    // first.
    guiStateTimer.start();
    if (leaveGame)
        countdownText.clear();
    // Restarted on every message, so the last message is removed 5 s after the newest one arrived.
    textMessageTimer.start();
}

void GLWidget::displayMessage(QString message)
{
    stack.addMessage(message);
    textMessageTimer.start();
}

void GLWidget::setNextTextMessage()
{
    stack.removeLastMessage();
}

// --- sound -------------------------------------------------------------------

void GLWidget::playSound(QIODevice *buffer)
{
    sounds->playSound(buffer);
}

void GLWidget::audioFinished(int id)
{
    sounds->audioFinished(id);
}

// --- small slots and timers --------------------------------------------------

void GLWidget::setScore(int score, bool add)
{
    // add accumulates into addedScore; otherwise score is replaced outright.
    if (add)
        addedScore = scoreSum(addedScore, score);
    else
        this->score = score;
}

void GLWidget::startPlayTime()
{
    playTime.start();
}

void GLWidget::pausePlayTime(bool paused)
{
    playTime.pause(paused);
}

void GLWidget::stopPlayTime()
{
    playTime.stop();
}

void GLWidget::setPlaytime(QString playtime, bool add)
{
    playTime.setPlaytime(playtime, add);
}

void GLWidget::updateFPS()
{
    // The second's count becomes fps, and the count starts over for the next second.
    fps = frames;
    frames = 0;
    playTime.refresh();
}

void GLWidget::updateFrames()
{
    // frameTimer is the timer the loop drives, so each timeout becomes one tick().
    frameLoop->tick();
}

void GLWidget::drawFrameNow()
{
    // Drawn in this slot, after the event loop has served the sockets, and
    // not in the next turn's posted events, which the loop serves before the
    // sockets.
    surface->render();
}

void GLWidget::blink()
{
    // The counter advances every 20 ms, but only a blink that is on screen wakes the frame loop,
    // so a still screen is not redrawn for it.
    blinkCounter = nextBlinkCounter(blinkCounter);
    if (blinkOnScreen(*this))
        frameLoop->markDirty();
}

void GLWidget::setRotation(bool rotate)
{
    // Only a real change clears the offsets and refreshes the timers.
    if (rotate == rotating)
        return;
    rotating = rotate;
    cameraOffset[0] = cameraOffset[1] = 0;
    keepAnimationTimers(*this);
}

void GLWidget::moveCamera()
{
    if (!rotating)
        return;
    // Each viewport's offset advances with the field's width; as with blink(), only an orbit on
    // screen marks the frame dirty.
    for (int &offset : cameraOffset)
        offset = nextCameraOffset(offset, fieldsizeX);
    if (orbitOnScreen(*this))
        frameLoop->markDirty();
}

void GLWidget::displayCountdown(QString message)
{
    countdownText = message;
}

void GLWidget::processMasterserverResult(MasterserverResult result)
{
    menus->processMasterserverResult(int(result));
}

void GLWidget::addServer(ServerData *server)
{
    menus->addServer(server);
}

void GLWidget::unlockKeys()
{
    keysLocked = false;
}

void GLWidget::saveHostForm()
{
    menus->saveHostForm();
}

void GLWidget::restoreHostForm()
{
    menus->restoreHostForm();
}

void GLWidget::saveJoinAddress()
{
    menus->saveJoinAddress();
}

void GLWidget::restoreJoinAddress()
{
    menus->restoreJoinAddress();
}

void GLWidget::saveOptions()
{
    menus->saveOptions();
}

void GLWidget::restoreOptions()
{
    menus->restoreOptions();
}

void GLWidget::clearHash()
{
    entryRects.clear();
}

void GLWidget::clearText(QString *text)
{
    text->clear();
}

void GLWidget::drawBox(QPainter *painter, int x, int y, int width, int height, bool outline,
                       bool dark)
{
    OverlayPainter(*painter, size(), overlayStyle()).drawBox(x, y, width, height, outline, dark);
}

void GLWidget::findResolutions()
{
    // Without display modes the resolution list keeps what it has and resolutionText stays as it
    // was.
    if (!services.displayModes)
        return;
    addResolutions(resolutions, services.displayModes->modes());
    // Keys are zero-filled "%1x%2" strings: a requested 1024 by 768 is looked up as "1024x0768".
    resolutionText = ResolutionList::matchingKey(resolutions, resWidth, resHeight, resolutionText);
}

// --- menus -------------------------------------------------------------------

void GLWidget::playVideo()
{
    menus->screens.intro.playVideo();
}

void GLWidget::loadHighscore()
{
    menus->screens.highscore.loadHighscore();
}

void GLWidget::drawBackground(QPainter &painter)
{
    Overlay::paintMenuBackground(painter, size(), *menus);
}

void GLWidget::drawDivider(QPainter &painter)
{
    OverlayPainter(painter, size(), overlayStyle()).drawDivider();
}

void GLWidget::drawIntro(QPainter &painter)
{
    menus->screens.intro.paint(painter, size());
}

void GLWidget::drawMainMenu(QPainter &painter)
{
    menus->screens.mainMenu.paint(painter, size());
}

void GLWidget::drawSplitscreenMenu(QPainter &painter)
{
    menus->screens.splitscreenMenu.paint(painter, size());
}

void GLWidget::drawMultiplayerMenu(QPainter &painter)
{
    menus->screens.multiplayerMenu.paint(painter, size());
}

void GLWidget::drawGameMenu(QPainter &painter)
{
    menus->screens.gameMenu.paint(painter, size());
}

void GLWidget::drawHighscore(QPainter &painter)
{
    menus->screens.highscore.paint(painter, size());
}

void GLWidget::drawCredits(QPainter &painter)
{
    menus->screens.credits.paint(painter, size());
}

void GLWidget::drawHostMenu(QPainter &painter)
{
    menus->screens.hostForm.paint(painter, size());
}

void GLWidget::drawServerlist(QPainter &painter)
{
    menus->screens.serverBrowser.paint(painter, size());
}

void GLWidget::drawJoinMenu(QPainter &painter)
{
    menus->screens.joinForm.paint(painter, size());
}

void GLWidget::drawPasswordMenu(QPainter &painter)
{
    menus->screens.passwordPrompt.paint(painter, size());
}

void GLWidget::drawOptions(QPainter &painter)
{
    menus->screens.options.paint(painter, size());
}

// --- input -------------------------------------------------------------------

void GLWidget::keyPressEvent(QKeyEvent *event)
{
    keyboard->keyPress(event);
}

void GLWidget::keyReleaseEvent(QKeyEvent *event)
{
    keyboard->keyRelease(event);
}

void GLWidget::repeatKey(int i)
{
    keyboard->repeatKey(i);
}

void GLWidget::emitInput()
{
    // The counters are copied into a fresh list on each call, so receivers never share the
    // widget's array.
    emit changedInput(QList<int>(std::begin(keyCounters), std::end(keyCounters)));
}

bool GLWidget::focusNextPrevChild(bool)
{
    // Returning false keeps Tab and Backtab from moving the focus away, so they reach
    // keyPressEvent like other keys.
    return false;
}

void GLWidget::dismissError()
{
    // Only an error shown on top of the stack is dismissed; otherwise nothing happens.
    if (!stack.errorShown || stack.top() != GuiMessage)
        return;
    guiStateTimer.stop();
    stack.pop(true);
    // Its text goes with it (the error's text is the last entry); a banner
    // message still shown keeps its own timer.
    stack.removeLastMessage();
    if (stack.messages.size() <= 1)
        textMessageTimer.stop();
}

void GLWidget::openChatInput(int key)
{
    textInput->openChatInput(key);
}

void GLWidget::mousePressEvent(QMouseEvent *event)
{
    mouse->mousePress(event);
    // The tap hears of the press after the mouse handler has acted on it.
    if (textTap)
        textTap->buttonPressed();
}

void GLWidget::mouseMoveEvent(QMouseEvent *event)
{
    mouse->mouseMove(event);
}

void GLWidget::activateMenuEntry(int entry, bool backwards)
{
    mouse->activateMenuEntry(entry, backwards);
}
