#include "gui/WidgetMenus.h"

#include "gui/GLWidget.h"
#include "network/ServerData.h"

#include <QMutexLocker>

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
}

void WidgetMenus::resize(int width, int height)
{
    overlay.resize(width, height);
}

QList<GuiState> WidgetMenus::guiStates() const
{
    return widget.stack.guiStates;
}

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
    return int(widget.playersByKey.size());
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

void WidgetMenus::saveOptions()
{
    widget.saveOptions();
}

void WidgetMenus::saveHostForm()
{
    widget.saveHostForm();
}

void WidgetMenus::saveJoinAddress()
{
    widget.saveJoinAddress();
}

void WidgetMenus::clearServerlist()
{
    // The browser's lists start over for a new request.
    widget.clearHash();
    {
        QMutexLocker lock(&widget.serverListMutex);
        qDeleteAll(widget.servers);
        widget.servers.clear();
        widget.filteredServers.clear();
        widget.sortedServers.clear();
        widget.pageServers.clear();
        widget.sortColumn = -1;
        widget.sortAscending = true;
        widget.serverPage = 1;
        widget.serverPageCount = 1;
    }
    // A request is under way: the same as the result 0, so that the answer
    // that ends the wait also stops the blinking.
    widget.masterResult = 0;
    widget.waitingForMaster = true;
    widget.blinkTimer.start();
}
