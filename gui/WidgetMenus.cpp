/*
 * Adapts the GLWidget to the MenuFrame interface the menu screens use: each override reads or
 * writes a widget field or forwards to a widget call. The constructor sizes the shared overlay and
 * connects the screens' signals to the widget's own signals. The options, the host form and the
 * join address each have a save and restore pair that copies between live and saved widget fields,
 * so a screen can throw away its edits. Most server-list operations lock the widget's server-list
 * mutex and empty the hit rectangles, and the master-server wait they end also decides, through
 * keepAnimationTimers, whether the shared blink timer keeps running.
 */
#include "gui/WidgetMenus.h"

#include "gui/GLWidget.h"
#include "gui/GuiSettings.h"
#include "gui/TextInput.h"
#include "gui/WidgetFrames.h"
#include "gui/WidgetRules.h"
#include "network/ServerData.h"

#include <QMutexLocker>

#include <algorithm>

// screens gets this frame in the initializer list, before the body runs. The overlay is sized to
// the widget at once, so the style is ready before any resize arrives.
WidgetMenus::WidgetMenus(GLWidget &widget) : widget(widget), screens(*this)
{
    overlay.resize(widget.width(), widget.height());

    // The screens' signals are the widget's, which the main window connects.
    QObject::connect(&screens.mainMenu, &MainMenu::menuMainHost, &widget, &GLWidget::menuMainHost);
    QObject::connect(&screens.mainMenu, &MainMenu::menuMainClose, &widget,
                     &GLWidget::menuMainClose);
    QObject::connect(&screens.splitscreenMenu, &SplitscreenMenu::menuMainHost, &widget,
                     &GLWidget::menuMainHost);
    QObject::connect(&screens.splitscreenMenu, &SplitscreenMenu::getServerlist, &widget,
                     &GLWidget::getServerlist);
    QObject::connect(&screens.multiplayerMenu, &MultiplayerMenu::getServerlist, &widget,
                     &GLWidget::getServerlist);
    QObject::connect(&screens.gameMenu, &GameMenu::setMenuOpen, &widget, &GLWidget::setMenuOpen);
    QObject::connect(&screens.gameMenu, &GameMenu::menuGameRestart, &widget,
                     &GLWidget::menuGameRestart);
    QObject::connect(&screens.gameMenu, &GameMenu::menuGameDisconnect, &widget,
                     &GLWidget::menuGameDisconnect);
    QObject::connect(&screens.gameMenu, &GameMenu::menuGameClose, &widget,
                     &GLWidget::menuGameClose);
    QObject::connect(&screens.hostForm, &HostForm::menuMainHost, &widget, &GLWidget::menuMainHost);
    QObject::connect(&screens.joinForm, &JoinForm::menuMainJoin, &widget, &GLWidget::menuMainJoin);
    QObject::connect(&screens.passwordPrompt, &PasswordPrompt::menuMainJoin, &widget,
                     &GLWidget::menuMainJoin);
    QObject::connect(&screens.serverBrowser, &ServerBrowser::menuMainJoin, &widget,
                     &GLWidget::menuMainJoin);
    QObject::connect(&screens.serverBrowser, &ServerBrowser::getServerlist, &widget,
                     &GLWidget::getServerlist);
    QObject::connect(&screens.options, &OptionsScreen::setOptions, &widget, &GLWidget::setOptions);
    QObject::connect(&screens.options, &OptionsScreen::setResolution, &widget,
                     &GLWidget::setResolution);
}

// setOptionValues leaves quality alone, so quality is written to the widget field directly here
// and is not applied.
void WidgetMenus::takeSettings(const GuiSettings &settings)
{
    OptionValues o;
    o.name1 = settings.name1;
    o.name2 = settings.name2;
    o.invertControls = settings.invertControls;
    o.showPreview = settings.showPreview;
    o.showPointers = settings.showPointers;
    o.showFPS = settings.showFPS;
    o.ignoreColors = settings.ignoreColors;
    o.showIntro = settings.showIntro;
    o.playSounds = settings.playSounds;
    o.quality = settings.quality;
    o.enableVSync = settings.enableVSync;
    o.enableStatsSP = settings.enableStatsSP;
    o.resolutionText = widget.resolutionText;
    setOptionValues(o);
    widget.quality = settings.quality;
    // The port is kept as text, as the form edits it, so the number is turned into a string here.
    setHostForm({settings.serverName, settings.ranked, settings.usePassword, settings.password,
                 settings.maxPlayers, QString::number(settings.port)});
    widget.joinAddress = settings.lastIp;

    // A filter the stored word does not set decodes to -1. The sort column and the page are left
    // as they are.
    const ServerFilters filters = decodeServerFilters(settings.lastFilter);
    ServerListModel &list = widget.serverList;
    list.filterRanked = filters.ranked;
    list.filterPassword = filters.password;
    list.filterVersion = filters.version;
    list.filterPlayers = filters.players;
}

void WidgetMenus::resize(int width, int height)
{
    overlay.resize(width, height);
}

// Returns a copy of the stack's states, not a view of them.
QList<GuiState> WidgetMenus::guiStates() const
{
    return widget.stack.guiStates;
}

// These forwarders add no logic of their own: the state stack, current entry and hit rectangles
// stay on the widget, so the HUD and the menus see the same values.
void WidgetMenus::pushGuiState(GuiState state, bool resetEntry)
{
    widget.pushGuiState(state, resetEntry);
}

void WidgetMenus::setNextGuiState(bool resetEntry)
{
    widget.setNextGuiState(resetEntry);
}

void WidgetMenus::setBaseState(GuiState state, const QString &message)
{
    widget.setBaseState(state, message);
}

int WidgetMenus::currentEntry() const
{
    return widget.currentEntry;
}

void WidgetMenus::setCurrentEntry(int entry)
{
    widget.currentEntry = entry;
}

EntryRects &WidgetMenus::entryRects()
{
    return widget.entryRects;
}

bool WidgetMenus::errorShown() const
{
    return widget.stack.errorShown;
}

int WidgetMenus::blinkCounter() const
{
    return widget.blinkCounter;
}

void WidgetMenus::stopBlinkTimer()
{
    widget.blinkTimer.stop();
}

bool WidgetMenus::isHost() const
{
    return widget.host;
}

int WidgetMenus::playerCount() const
{
    return int(widget.players.playersByKey.size());
}

QString WidgetMenus::formPort() const
{
    return widget.formPort;
}

bool WidgetMenus::enableStatsSP() const
{
    return widget.enableStatsSP;
}

bool WidgetMenus::playSounds() const
{
    return widget.playSounds;
}

void WidgetMenus::playSound(MenuSound sound)
{
    widget.playSound(widget.soundBuffers[sound]);
}

QTimer &WidgetMenus::videoTimer()
{
    return widget.videoTimer;
}

int WidgetMenus::introFrame() const
{
    return widget.introFrame;
}

void WidgetMenus::setIntroFrame(int frame)
{
    widget.introFrame = frame;
}

// A snapshot of the live options that restoreOptions copies back. It holds only the resolution
// text, not resWidth and resHeight.
void WidgetMenus::saveOptions()
{
    GLWidget &w = widget;
    w.savedInvertControls = w.invertControls;
    w.savedShowPreview = w.showPreview;
    w.savedShowPointers = w.showPointers;
    w.savedShowFPS = w.showFPS;
    w.savedIgnoreColors = w.ignoreColors;
    w.savedShowIntro = w.showIntro;
    w.savedPlaySounds = w.playSounds;
    w.savedResolutionText = w.resolutionText;
    w.savedQuality = w.quality;
    w.savedEnableVSync = w.enableVSync;
    w.savedEnableStatsSP = w.enableStatsSP;
    w.savedName1 = w.name1;
    w.savedName2 = w.name2;
}

void WidgetMenus::restoreOptions()
{
    GLWidget &w = widget;
    w.invertControls = w.savedInvertControls;
    w.showPreview = w.savedShowPreview;
    w.showPointers = w.savedShowPointers;
    w.showFPS = w.savedShowFPS;
    w.ignoreColors = w.savedIgnoreColors;
    w.showIntro = w.savedShowIntro;
    w.playSounds = w.savedPlaySounds;
    w.resolutionText = w.savedResolutionText;
    // Both applied again, also when they did not change.
    w.setQuality(w.savedQuality);
    w.enableVSync = w.savedEnableVSync;
    w.setVSync(w.enableVSync);
    w.enableStatsSP = w.savedEnableStatsSP;
    w.name1 = w.savedName1;
    w.name2 = w.savedName2;
}

void WidgetMenus::saveHostForm()
{
    GLWidget &w = widget;
    w.savedFormServerName = w.formServerName;
    w.savedFormRanked = w.formRanked;
    w.savedFormUsePassword = w.formUsePassword;
    w.savedFormPassword = w.formPassword;
    w.savedFormMaxPlayers = w.formMaxPlayers;
    w.savedFormPort = w.formPort;
    // Split-screen needs two places.
    w.formMaxPlayers =
        std::max(w.formMaxPlayers, FormValues::minimumPlayers(secondState() == GuiSplitscreenMenu));
}

void WidgetMenus::restoreHostForm()
{
    GLWidget &w = widget;
    w.formServerName = w.savedFormServerName;
    w.formRanked = w.savedFormRanked;
    w.formUsePassword = w.savedFormUsePassword;
    w.formPassword = w.savedFormPassword;
    w.formMaxPlayers = w.savedFormMaxPlayers;
    w.formPort = w.savedFormPort;
}

void WidgetMenus::saveJoinAddress()
{
    widget.savedJoinAddress = widget.joinAddress;
}

void WidgetMenus::restoreJoinAddress()
{
    widget.joinAddress = widget.savedJoinAddress;
}

void WidgetMenus::startEditing(GuiState editState)
{
    widget.textInput->startEditing(editState);
}

int WidgetMenus::editCursor() const
{
    return widget.edit.cursor;
}

int WidgetMenus::editAnchor() const
{
    return widget.edit.anchor;
}

void WidgetMenus::showError(const QString &message)
{
    // false is passed through to displayError as it stands.
    widget.displayError(message, false);
}

HostFormValues WidgetMenus::hostForm() const
{
    const GLWidget &w = widget;
    return {w.formServerName, w.formRanked,     w.formUsePassword,
            w.formPassword,   w.formMaxPlayers, w.formPort};
}

void WidgetMenus::setHostForm(const HostFormValues &values)
{
    GLWidget &w = widget;
    w.formServerName = values.serverName;
    w.formRanked = values.ranked;
    w.formUsePassword = values.usePassword;
    w.formPassword = values.password;
    w.formMaxPlayers = values.maxPlayers;
    w.formPort = values.port;
}

QString WidgetMenus::joinAddress() const
{
    return widget.joinAddress;
}

QString WidgetMenus::promptPassword() const
{
    return widget.promptPassword;
}

// Goes through the widget's clearText and does not assign the field directly.
void WidgetMenus::clearPromptPassword()
{
    widget.clearText(&widget.promptPassword);
}

OptionValues WidgetMenus::optionValues() const
{
    const GLWidget &w = widget;
    OptionValues o;
    o.name1 = w.name1;
    o.name2 = w.name2;
    o.invertControls = w.invertControls;
    o.showPreview = w.showPreview;
    o.showPointers = w.showPointers;
    o.showFPS = w.showFPS;
    o.ignoreColors = w.ignoreColors;
    o.showIntro = w.showIntro;
    o.playSounds = w.playSounds;
    o.quality = w.quality;
    o.enableVSync = w.enableVSync;
    o.enableStatsSP = w.enableStatsSP;
    o.resolutionText = w.resolutionText;
    return o;
}

void WidgetMenus::setOptionValues(const OptionValues &o)
{
    // Quality and vertical sync are applied through their own operations.
    GLWidget &w = widget;
    w.name1 = o.name1;
    w.name2 = o.name2;
    w.invertControls = o.invertControls;
    w.showPreview = o.showPreview;
    w.showPointers = o.showPointers;
    w.showFPS = o.showFPS;
    w.ignoreColors = o.ignoreColors;
    w.showIntro = o.showIntro;
    w.playSounds = o.playSounds;
    w.enableVSync = o.enableVSync;
    w.enableStatsSP = o.enableStatsSP;
    w.resolutionText = o.resolutionText;
}

QString WidgetMenus::savedResolutionText() const
{
    return widget.savedResolutionText;
}

void WidgetMenus::setQuality(int quality)
{
    widget.setQuality(quality);
}

// Unlike setQuality, this also stores enableVSync before applying it, so optionValues reports the
// new state.
void WidgetMenus::setVSync(bool on)
{
    widget.enableVSync = on;
    widget.setVSync(on);
}

QMap<QString, QSizeF> WidgetMenus::resolutions() const
{
    return widget.resolutions;
}

// Stores the size only; nothing here applies it.
void WidgetMenus::storeResolution(uint width, uint height)
{
    widget.resWidth = width;
    widget.resHeight = height;
}

ServerBrowserValues WidgetMenus::serverBrowser() const
{
    // The page count and the master result are only read. setServerBrowser does not write them
    // back.
    const ServerListModel &list = widget.serverList;
    ServerBrowserValues v;
    v.filterRanked = list.filterRanked;
    v.filterPassword = list.filterPassword;
    v.filterVersion = list.filterVersion;
    v.filterPlayers = list.filterPlayers;
    v.sortColumn = list.sortColumn;
    v.sortAscending = list.sortAscending;
    v.serverPage = list.serverPage;
    v.serverPageCount = list.serverPageCount;
    v.masterResult = widget.masterResult;
    return v;
}

void WidgetMenus::setServerBrowser(const ServerBrowserValues &v)
{
    ServerListModel &list = widget.serverList;
    list.filterRanked = v.filterRanked;
    list.filterPassword = v.filterPassword;
    list.filterVersion = v.filterVersion;
    list.filterPlayers = v.filterPlayers;
    list.sortColumn = v.sortColumn;
    list.sortAscending = v.sortAscending;
    // The page stays between 1 and the current page count. With 3 pages, page 5 becomes 3; with 0
    // pages, the upper bound is max(1, 0) = 1, so the page is 1.
    list.serverPage = std::clamp(v.serverPage, 1, std::max(1, list.serverPageCount));
}

const ServerListModel &WidgetMenus::serverList() const
{
    return widget.serverList;
}

bool WidgetMenus::serverlistBusy() const
{
    return widget.waitingForMaster;
}

int WidgetMenus::joinableRows() const
{
    return int(widget.serverList.joinableServers.size());
}

QString WidgetMenus::joinableAddress(int row) const
{
    // value gives null for a row out of range, and that becomes an empty address.
    const ServerData *server = widget.serverList.joinableServers.value(row);
    return server ? server->getAddressText() : QString();
}

void WidgetMenus::addServer(ServerData *server)
{
    // The lock is held across clearing the rectangles and adding, so the list and its hit
    // rectangles change together.
    QMutexLocker lock(&widget.serverListMutex);
    widget.clearHash();
    widget.serverList.addServer(server);
}

void WidgetMenus::clearServerlist()
{
    // The browser's lists start over for a new request.
    widget.clearHash();
    widget.serverList.clearServerlist();
    // A request is under way: the same as the result 0, so that the answer
    // that ends the wait also stops the blinking.
    widget.masterResult = 0;
    widget.waitingForMaster = true;
    // Called with waitingForMaster already true, so the timers are kept for the busy sign.
    keepAnimationTimers(widget);
}

void WidgetMenus::filterServerlist()
{
    {
        // The scope ends the lock before the emit and before the wait ends, so neither runs while
        // the mutex is held.
        QMutexLocker lock(&widget.serverListMutex);
        widget.clearHash();
        widget.serverList.filterServerlist();
    }
    const ServerListModel &list = widget.serverList;
    // The stored word is rebuilt from the list's filters after the refilter. It uses the same
    // encoding that takeSettings decodes.
    emit widget.setLastFilter(encodeServerFilters(
        {list.filterRanked, list.filterPassword, list.filterVersion, list.filterPlayers}));
    endServerlistWait();
}

void WidgetMenus::sortServerlist()
{
    {
        QMutexLocker lock(&widget.serverListMutex);
        widget.clearHash();
        widget.serverList.sortServerlist();
    }
    endServerlistWait();
}

void WidgetMenus::fillServerPage()
{
    {
        QMutexLocker lock(&widget.serverListMutex);
        widget.clearHash();
        widget.serverList.fillServerPage();
    }
    endServerlistWait();
}

void WidgetMenus::processMasterserverResult(int result)
{
    // masterWaitChange decides from the current flag. Not waiting with result 2 gives Start;
    // waiting with result 3 gives Stop; anything else changes nothing.
    switch (masterWaitChange(widget.waitingForMaster, result)) {
    case MasterWait::Start:
        widget.waitingForMaster = true;
        keepAnimationTimers(widget);
        break;
    case MasterWait::Stop:
        endServerlistWait();
        break;
    case MasterWait::Keep:
        break;
    }
    // Stored for every result, Keep included, and only after the wait change, so serverBrowser
    // reports the latest answer.
    widget.masterResult = result;
}

void WidgetMenus::endServerlistWait()
{
    widget.waitingForMaster = false;
    // The same timer blinks the pause sign over a lobby or game and the
    // cursor of a text field: an answer that arrives there leaves it running.
    keepAnimationTimers(widget);
}
