#ifndef BRIKWERK_GUI_GLWIDGET_H
#define BRIKWERK_GUI_GLWIDGET_H

#include "client/GuiState.h"
#include "gui/GameClock.h"
#include "gui/GuiSettings.h"
#include "gui/GuiStateStack.h"
#include "gui/PlayTimeClock.h"
#include "gui/PlayerListView.h"
#include "gui/SoundSink.h"
#include "gui/TextEdit.h"
#include "gui/WidgetHud.h"
#include "gui/WidgetMenus.h"
#include "menus/EntryRects.h"
#include "menus/ServerListModel.h"
#include "model/GameConstants.h"
#include "model/GamePlayer.h"
#include "network/ConnectionInterface.h"
#include "scene/BlockView.h"
#include "scene/FramePainter.h"
#include "scene/FrameReuse.h"
#include "scene/GLSurface.h"
#include "scene/OverlayDrawers.h"
#include "scene/SceneRenderer.h"

#include <QColor>
#include <QCursor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QSizeF>
#include <QStringList>
#include <QTimer>
#include <QWidget>

class FrameLoop;
class FrameTrace;

#include <memory>

class Client;
class DisplayModes;
class GameBlock;
class GameMovement;
class KeyboardInput;
class MouseInput;
class QPainter;
class QSignalMapper;
class ServerData;
class SoundChannels;
class TextInput;
class TextTap;

// What the widget gets from outside besides the Client's settings; the
// defaults are the real ones, tests put in fakes.
struct GLWidgetServices
{
    const GameClock *clock = &GameClock::steady();
    SoundSinkFactory soundSinks = defaultSoundSinkFactory();
    // The resolution list's source; none gives an empty list.
    DisplayModes *displayModes = nullptr;
    // Off: no continuous frame loop and no intro animation, so a test
    // paints frames when it asks for them.
    bool animate = true;
};

// The whole visible client: one widget that draws the 3D scene, paints the
// menus and the head-up display over it, takes keyboard and mouse input,
// plays the sounds and runs the client's timers. It draws on a GL window of
// its own inside it (scene/GLSurface), which shows each frame without a
// composition pass and takes no input. It is a facade: the names
// are the widget's, the work is done by small parts.
//
// Where each concern lives:
// - construction, teardown, the small slots and timers, the overlay's paint
//   order: gui/GLWidget.cpp; their arithmetic: gui/WidgetRules.
// - the GUI state stack and the banner messages: gui/GuiStateStack (`stack`);
//   applying a state (cursor, tracking, entry, key lock) stays here.
// - the play-time clock: gui/PlayTimeClock (`playTime`), on a GameClock.
// - the sounds: gui/SoundChannels (`sounds`), on SoundSink outputs.
// - display modes: gui/DisplayModes, owned by the MainWindow; the widget
//   reads the mode list for the resolution list.
// - GL set-up, the frame and the field geometry: scene/, called from
//   initializeGL, resizeGL and paintGL, the surface's hooks (gui/WidgetFrames)
//   (the 3D part goes before the overlay);
//   the frame keeps what the last one drew where nothing changed
//   (scene/FrameReuse, `frameReuse`).
// - the room and the scene camera: scene/GameRoom* and scene/RoomDrawing,
//   held and called by the scene renderer.
// - the block view: scene/, fed by the block slots; the player list view:
//   gui/PlayerListView (`players`), fed by the player list slots.
// - the head-up display (player panel, score, time, frame rate, points
//   popups, chat, banner, next-block preview): gui/WidgetHud (`hud`) over
//   the panels of menus/.
// - the overlay primitives and every screen and HUD panel: menus/, each a
//   component with paint(QPainter &, QSize) and key and mouse handlers;
//   paintOverlay() calls them in drawing order.
// - keyboard and game keys: gui/KeyboardInput (`keyboard`), their arithmetic
//   gui/GameKeys, a held key's repeats that Qt does not mark gui/RepeatPairs;
//   screenshots gui/Screenshot.
// - text editing: the one edit record gui/TextEdit (`edit`) and the fields
//   and chat input on it, gui/TextInput (`textInput`).
// - mouse and menu activation: gui/MouseInput (`mouse`); what an entry does
//   is its screen's (menus/).
class GLWidget : public QWidget, public OverlayDrawers
{
    Q_OBJECT

public:
    using Services = GLWidgetServices;

    // Reads the Client's settings getters, here only; keeps no pointer to it.
    GLWidget(QWidget *parent, Client *client, uint resWidth, uint resHeight,
             const Services &services = Services());
    GLWidget(QWidget *parent, const GuiSettings &options, uint resWidth, uint resHeight,
             const Services &services = Services());
    ~GLWidget() override;

    QSize minimumSizeHint() const override;

    // GUI state stack.
    void pushGuiState(GuiState state, bool resetEntry);
    void applyGuiState(GuiState state, bool resetEntry);
    void setWindowed(bool windowed);

    // Sound: callers check playSounds first.
    void playSound(QIODevice *buffer);

    // Form copies, so that "Back" undoes the edits.
    void saveHostForm();
    void restoreHostForm();
    void saveJoinAddress();
    void restoreJoinAddress();
    void saveOptions();
    // Puts the options back as saveOptions found them, quality and vertical
    // sync applied again.
    void restoreOptions();

    // Input: what choosing an entry of the top state does (the keys and the
    // mouse end here), the chat input over the lobby and the game, and the
    // ten press counters to the Client.
    void activateMenuEntry(int entry, bool backwards);
    void openChatInput(int key);
    void emitInput();
    // Draws a frame before returning (the frame loop's draw).
    void drawFrameNow();
    // Draws a frame and returns it as shown (screenshots, tests).
    QImage grabFramebuffer() { return surface->grab(); }
    // The GL context (null before the GL set-up) made current or released
    // outside a frame.
    QOpenGLContext *context() const { return surface->glContext(); }
    void makeCurrent() { surface->makeGLCurrent(); }
    void doneCurrent() { surface->doneGLCurrent(); }
    // Escape on an error screen: it goes at once instead of after its timer.
    void dismissError();

    // Helpers the screens share.
    void clearHash();
    void clearText(QString *text);
    void drawBox(QPainter *painter, int x, int y, int width, int height, bool outline, bool dark);
    void findResolutions();

    // The highscore table reads the file again (the page is the screen's).
    void loadHighscore();

    // Drawers of the menus, called by the frame in its order (menus/ does
    // the drawing).
    void drawBackground(QPainter &painter) override;
    void drawDivider(QPainter &painter) override;
    void drawIntro(QPainter &painter) override;
    void drawMainMenu(QPainter &painter) override;
    void drawSplitscreenMenu(QPainter &painter) override;
    void drawMultiplayerMenu(QPainter &painter) override;
    void drawGameMenu(QPainter &painter) override;
    void drawHighscore(QPainter &painter) override;
    void drawCredits(QPainter &painter) override;
    void drawHostMenu(QPainter &painter) override;
    void drawServerlist(QPainter &painter) override;
    void drawJoinMenu(QPainter &painter) override;
    void drawPasswordMenu(QPainter &painter) override;
    void drawOptions(QPainter &painter) override;

    // Drawers of the head-up display, the chat and the banner (`hud`).
    void drawTextMessage(QPainter &painter, bool inGame) override
    {
        hud->drawTextMessage(painter, inGame);
    }
    void drawPoints(QPainter &painter) override { hud->drawPoints(painter); }
    void drawFPS(QPainter &painter) override { hud->drawFPS(painter); }
    void drawPlayerlist(QPainter &painter, bool full) override
    {
        hud->drawPlayerlist(painter, full);
    }
    void drawPreview(QPainter &painter, int top, bool bottomLayout) override
    {
        hud->drawPreview(painter, top, bottomLayout);
    }
    void drawScore(QPainter &painter, int y, int score) override
    {
        hud->drawScore(painter, y, score);
    }
    void drawTime(QPainter &painter, int y, qint64 playedMs) override
    {
        hud->drawTime(painter, y, playedMs);
    }
    void drawChat(QPainter &painter) override { hud->drawChat(painter); }
    void drawChatInput(QPainter &painter) override { hud->drawChatInput(painter); }
    // The kick list's size after the player list changed.
    void countOtherPlayers() { hud->countOtherPlayers(); }

    // Frees the GL names, with the context current; only after
    // initializeGL ran, and once.
    void releaseGlNames();

    // Visual quality 0-2: stored and the field objects rebuilt (kept for the
    // GL set-up when it has not run yet).
    void setQuality(int quality);
    // Swap interval where the window system offers it.
    void setVSync(bool on);

signals:
    void setResolution(uint width, uint height);
    void changedReady();
    void changedStart();
    void changedKick(int id);
    void setMenuOpen(bool open);
    void changedInput(QList<int> input);
    void menuMainHost(QString name, int port, int maxPlayers, bool singleplayer, bool splitscreen,
                      bool stats, bool usePassword, QString password);
    void menuMainJoin(bool splitscreen, QString address, bool saveAddress, QString password);
    void menuMainClose();
    void menuGameRestart();
    void menuGameDisconnect();
    void menuGameClose();
    void abortAction();
    void toggleFullscreen();
    void setColors(int color1, int color2);
    void setOptions(QString name1, QString name2, bool invertControls, int showPreview,
                    bool showPointers, bool showFPS, bool ignoreColors, uint resWidth,
                    uint resHeight, int quality, bool enableVSync, bool playSounds,
                    bool enableStatsSP, bool showIntro);
    void setLastFilter(int filter);
    void sendMessage(int playerNr, QString message);
    void noticedPacketLoss();
    void getServerlist();

public slots:
    void setRotation(bool rotate);
    // A field width other than 12, 24, 36 or 48 is refused: it never reaches
    // the block view or the geometry.
    void setFieldsizeX(int sizeX);
    // The block view: new, moved and merged blocks from the server.
    void processNewBlock(GameBlock *block);
    void processMoveBlocks(QList<GameMovement *> movements, QList<int> activeBlockIds);
    void processMergeBlocks(QList<GameMovement *> movements);
    void resetGui(bool resetPlayers, int mPlayers, bool splitscreen, bool host, bool spec, int cId);
    void setBaseState(GuiState state, QString message);
    void setTopState(GuiState state, QString message);
    void setLastState();
    void displayMessage(QString message);
    void displayCountdown(QString message);
    void displayError(QString message, bool leaveGame);
    void startPlayTime();
    void pausePlayTime(bool paused);
    void stopPlayTime();
    void setScore(int score, bool add);
    void setPlaytime(QString playtime, bool add);
    void processMasterserverResult(MasterserverResult result);
    // A server's answer for the browser; the widget owns it from now on.
    void addServer(ServerData *server);
    void audioFinished(int id);
    void moveCamera();
    void blink();
    void updateFPS();
    void updateFrames();
    void setNextGuiState(bool resetCurrentMenuEntry);
    void setNextGuiState();
    void setNextTextMessage();
    // The server's player list, ping list and leaving players (`players`),
    // and the chat lines.
    void updatePlayerlist(QList<int> connIds, QStringList names, QList<int> colors,
                          QList<GamePlayer::PlayerStatus> status)
    {
        hud->updatePlayerlist(connIds, names, colors, status);
    }
    void updatePinglist(QList<int> connIds, QList<int> pings)
    {
        hud->updatePinglist(connIds, pings);
    }
    void removePlayer(int playerId) { hud->removePlayer(playerId); }
    void displayChatMessage(int playerId, QString message)
    {
        hud->displayChatMessage(playerId, message);
    }
    void resetChat() { hud->resetChat(); }
    void unlockKeys();
    // One tick of the intro, or of the credits' scroll.
    void playVideo();
    // The repeat of a held game key (its counter).
    void repeatKey(int i);

    // The surface's hooks: the GL set-up, a new size, one frame.
    virtual void initializeGL();
    virtual void resizeGL(int w, int h);
    virtual void paintGL();

protected:
    void resizeEvent(QResizeEvent *) override
    {
        surfaceContainer->setGeometry(rect());
        surface->setFrameSize(size());
    }
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    // Tab is a game key (the player panel), not a focus change.
    bool focusNextPrevChild(bool next) override;

    // The 2D overlay over the scene, in drawing order.
    void paintOverlay(QPainter &painter);
    // What one frame draws from.
    FrameInputs frameInputs() const;

    // The version line, the one drawer of the overlay (OverlayDrawers) that
    // the frame does not hand to menus/ or the head-up display.
    void drawVersionLine(QPainter &painter, int height) override;

public:
    // The widget's working state. The screens, the scene and the tests read
    // it; docs/members.md says which part holds each member.

    QString resolutionText;
    QString savedResolutionText;
    uint resWidth;
    uint resHeight;
    QMap<QString, QSizeF> resolutions;
    bool splitscreen = true;
    bool spectating = false;
    QCursor customCursor;
    // Hit rectangles of the entries drawn, each with its entry number, in the
    // order the screen registered them (the first that holds a point wins).
    EntryRects entryRects;
    int masterResult = 0;
    // The server browser's lists (owning every entry received), its page,
    // sorting and filters.
    ServerListModel serverList;
    bool waitingForMaster = false;
    QMutex serverListMutex;
    int connectionId = -1;
    int blinkCounter = 0;
    bool windowed = false;
    bool tabHeld = false;

    // Text editing: one record for every field (`edit.target`, ...).
    TextEdit edit;

    // Sounds: the channels, and their buffers as the callers name them
    // (land, point, user).
    SoundChannels *sounds = nullptr;
    QIODevice *soundBuffers[3] = {nullptr, nullptr, nullptr};

    int chatPlayer = 0;
    QString chatText;
    QList<int> chatLineStarts;
    QList<QStringList> credits;

    // The block view: the blocks by id, the occupancy grid, the row counters,
    // the unknown-move counts and the tracked positions (scene/BlockView).
    BlockView blockView;

    // The GL window the frames are drawn on (owned by its container).
    GLSurface *surface;
    QWidget *surfaceContainer = nullptr;
    // GL: the set-up, its flags, textures and field objects, the room and the
    // drawing of the scene (scene/SceneRenderer).
    SceneRenderer scene;
    // Draws the frames, keeping of the last one what has not changed.
    FrameReuse frameReuse;

    int mPlayers = 4;
    bool host = false;
    int introFrame = -1;
    int fps = 0;
    int frames = 0;
    int currentEntry = 0;
    int fieldsizeX = columnsPerPlayer;
    int cameraOffset[2] = {};
    bool rotating = false;
    float aspect = 4.0f / 3.0f;

    // GUI state stack: `stack.guiStates`, `stack.messages`,
    // `stack.errorShown`, `stack.resetDeferred`.
    GuiStateStack stack;
    QString countdownText;

    // Options, current and saved copy.
    bool invertControls;
    bool savedInvertControls = false;
    int showPreview;
    int savedShowPreview = 0;
    bool showPointers;
    bool savedShowPointers = false;
    bool showFPS;
    bool savedShowFPS = false;
    bool ignoreColors;
    bool savedIgnoreColors = false;
    bool showIntro;
    bool savedShowIntro = false;
    bool playSounds;
    bool savedPlaySounds = false;
    int quality;
    int savedQuality = 0;
    bool enableVSync;
    bool savedEnableVSync = false;
    bool enableStatsSP;
    bool savedEnableStatsSP = false;
    int color1;
    int color2;
    QString name1;
    QString savedName1;
    QString name2;
    QString savedName2;
    QString promptPassword;
    QString joinAddress;
    QString savedJoinAddress;
    QString formServerName;
    QString savedFormServerName;
    bool formRanked;
    bool savedFormRanked = false;
    bool formUsePassword;
    bool savedFormUsePassword = false;
    QString formPassword;
    QString savedFormPassword;
    int formMaxPlayers;
    int savedFormMaxPlayers = 0;
    QString formPort;
    QString savedFormPort;

    // The overlay's scale and fonts have one owner, the menus' OverlayStyle
    // (resizeGL sizes it); the widget's names read it.
    const OverlayStyle &overlayStyle() const { return menus->overlay; }
    float scale() const { return overlayStyle().scale; }
    const QFont &fontFPS() const { return overlayStyle().fontFPS; }
    const QFont &fontMenuLarge() const { return overlayStyle().fontMenuLarge; }
    const QFont &fontMenu() const { return overlayStyle().fontMenu; }
    const QFont &fontTitle() const { return overlayStyle().fontTitle; }
    const QFont &fontBanner() const { return overlayStyle().fontBanner; }
    const QFont &fontTiny() const { return overlayStyle().fontTiny; }
    const QFont &fontChat() const { return overlayStyle().fontChat; }
    const QFont &fontVersion() const { return overlayStyle().fontVersion; }
    const QFont &fontHud() const { return overlayStyle().fontHud; }
    const QFont &fontTable() const { return overlayStyle().fontTable; }
    const QFont &fontTableUnderline() const { return overlayStyle().fontTableUnderline; }
    const QFont &fontTableOverline() const { return overlayStyle().fontTableOverline; }
    const QFont &fontIntro() const { return overlayStyle().fontIntro; }

    QTimer videoTimer;
    QTimer fpsTimer;
    // Driven by the frame loop: when a frame is drawn (see FrameLoop).
    QTimer frameTimer;
    FrameLoop *frameLoop = nullptr;
    // Opt-in record of the frames' times (BRIKWERK_FRAME_TRACE), for measuring.
    std::unique_ptr<FrameTrace> frameTrace;
    QTimer textMessageTimer;
    QTimer guiStateTimer;
    QTimer cameraTimer;
    QTimer blinkTimer;

    // Play time: `playTime.playTimeRunning` and the rest.
    PlayTimeClock playTime;

    // Game keys: five counters per local player, the held flags, and one
    // repeat timer per counter mapped to its index.
    QSignalMapper *keyMapper = nullptr;
    int keyCounters[10] = {};
    bool keyHeld[10] = {};
    QTimer *repeatTimers[10] = {};
    bool keysLocked = false;
    QTimer *unlockTimer = nullptr;
    // Presses that did nothing: keys while locked, clicks on no entry.
    qint64 pressesDropped = 0;

    // The player list view: records by slot (owned) and by connection id x 10
    // + local player, the own slots and the kick list's size
    // (`players.playerSlots`, `players.playersByKey`, `players.ownSlots`,
    // `players.kickCount`).
    PlayerListView players;
    int addedScore = 0;
    int score = -1;
    QMutex blockMutex;

    // initializeGL has run and the names above may exist.
    bool glInitialized = false;

    // The menus' screens and their view of this widget.
    std::unique_ptr<WidgetMenus> menus;
    // Keys, text fields and the chat input, pointer and menu activation.
    std::unique_ptr<KeyboardInput> keyboard;
    std::unique_ptr<TextInput> textInput;
    std::unique_ptr<MouseInput> mouse;
    // The head-up display: its panels, the chat lines and the points popups.
    std::unique_ptr<WidgetHud> hud;
    // BRIKWERK_TEXT_TAP: the frames' texts and cells for outside tests; null
    // (and costing nothing) without it.
    std::unique_ptr<TextTap> textTap;

private:
    void applyCursor();

    Services services;
    // The head-up display's clock, held still while a frame is painted.
    HeldClock frameClock;
};

#endif
