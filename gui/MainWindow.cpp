#include "gui/MainWindow.h"

#include "client/Client.h"
#include "gui/DisplayModes.h"
#include "gui/WindowSystem.h"
#include "model/GameConstants.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QWindow>

namespace {

QSize primaryScreenSize()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : QSize(640, 480);
}

} // namespace

MainWindow::MainWindow(Client *client, std::unique_ptr<DisplayModes> modes,
                       const GLWidget::Services &services)
    : MainWindow(GuiSettings::from(*client), std::move(modes), services)
{
    connectClient(client);
}

MainWindow::MainWindow(const GuiSettings &options, std::unique_ptr<DisplayModes> modes,
                       const GLWidget::Services &services)
    : displayModes(std::move(modes))
{
    setWindowTitle(applicationName + QLatin1Char(' ') + applicationVersion);
    resWidth = options.resWidth ? options.resWidth : quint32(primaryScreenSize().width());
    resHeight = options.resHeight ? options.resHeight : quint32(primaryScreenSize().height());

    // The display mode and the fullscreen state come first; the window is
    // shown once it holds the GL widget, since showing it before would make
    // Qt replace its native window for GL when the widget comes in.
    fullscreen = true;
    applyDisplayMode();
    setGeometry(fullscreenGeometry());
    setWindowState(Qt::WindowFullScreen);
    savedPosition = QPoint(0, 0);
    savedSize = QSize(int(resWidth), int(resHeight));

    auto *central = new QWidget(this);
    setCentralWidget(central);
    auto *layout = new QVBoxLayout(central);

    GLWidget::Services widgetServices = services;
    widgetServices.displayModes = displayModes.get();
    widget = new GLWidget(this, options, resWidth, resHeight, widgetServices);
    widget->setFocusPolicy(Qt::StrongFocus);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(widget, 0);
    central->setLayout(layout);
    // Only now: moving into the layout took the focus away again.
    widget->setFocus();

    connect(widget, &GLWidget::setResolution, this, &MainWindow::setResolution);
    connect(widget, &GLWidget::toggleFullscreen, this, &MainWindow::toggleFullscreen);
}

// Every exchange between the GUI and the Client after construction.
void MainWindow::connectClient(Client *client)
{
    GLWidget *w = widget;
    connect(w, &GLWidget::menuMainHost, client, &Client::hostGame);
    connect(w, &GLWidget::menuMainJoin, client, &Client::joinGame);
    connect(w, &GLWidget::menuMainClose, client, &Client::endProgramm);
    connect(w, &GLWidget::menuGameRestart, client, &Client::restartGame);
    connect(w, &GLWidget::menuGameDisconnect, client, &Client::endGame);
    connect(w, &GLWidget::menuGameClose, client, &Client::endProgramm);
    connect(w, &GLWidget::setColors, client, &Client::setColors);
    connect(w, &GLWidget::setOptions, client, &Client::setOptions);
    connect(w, &GLWidget::setLastFilter, client, &Client::setLastFilter);
    connect(w, &GLWidget::sendMessage, client, &Client::sendMessage);
    connect(w, &GLWidget::setMenuOpen, client, &Client::setMenuOpen);
    connect(w, &GLWidget::changedInput, client, &Client::inputKeys);
    connect(w, &GLWidget::changedReady, client, &Client::setReady);
    // Wired although the widget never asks for a start by itself.
    connect(w, &GLWidget::changedStart, client, &Client::setStart);
    connect(w, &GLWidget::changedKick, client, &Client::kickPlayer);
    connect(w, &GLWidget::abortAction, client, &Client::abortAction);
    connect(w, &GLWidget::noticedPacketLoss, client, &Client::processPacketLoss);
    connect(client, &Client::setRotation, w, &GLWidget::setRotation);
    connect(client, &Client::resetGui, w, &GLWidget::resetGui);
    connect(client, &Client::changeFieldsizeX, w, &GLWidget::setFieldsizeX);
    connect(client, &Client::startPlayTime, w, &GLWidget::startPlayTime);
    connect(client, &Client::pausePlayTime, w, &GLWidget::pausePlayTime);
    connect(client, &Client::stopPlayTime, w, &GLWidget::stopPlayTime);
    connect(client, &Client::setScore, w, &GLWidget::setScore);
    connect(client, &Client::setPlaytime, w, &GLWidget::setPlaytime);
    connect(w, &GLWidget::getServerlist, client, &Client::getServerlist);
    connect(client, &Client::resultMasterserver, w, &GLWidget::processMasterserverResult);
    connect(client, &Client::newServer, w, &GLWidget::addServer);
    connect(client, &Client::displayMessage, w, &GLWidget::displayMessage);
    connect(client, &Client::displayCountdown, w, &GLWidget::displayCountdown);
    connect(client, &Client::displayError, w, &GLWidget::displayError);
    connect(client, &Client::setGuiBaseState, w, &GLWidget::setBaseState);
    connect(client, &Client::setGuiTopState, w, &GLWidget::setTopState);
    connect(client, &Client::setGuiLastState, w, &GLWidget::setLastState);
    connect(client, &Client::createdNewBlock, w, &GLWidget::processNewBlock);
    connect(client, &Client::moveBlocks, w, &GLWidget::processMoveBlocks);
    connect(client, &Client::mergeBlocks, w, &GLWidget::processMergeBlocks);
    connect(client, &Client::changedPlayerlist, w, &GLWidget::updatePlayerlist);
    connect(client, &Client::changedPinglist, w, &GLWidget::updatePinglist);
    connect(client, &Client::removePlayer, w, &GLWidget::removePlayer);
    connect(client, &Client::displayChatMessage, w, &GLWidget::displayChatMessage);
    connect(client, &Client::resetChat, w, &GLWidget::resetChat);
    connect(this, &MainWindow::windowGameClose, client, &Client::endProgramm);
}

MainWindow::~MainWindow()
{
    displayModes->restore();
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // The X input focus for the window (deferred by Qt until it is mapped),
    // and within it for the GL widget, which takes every key.
    if (!event->spontaneous()) {
        activateWindow();
        widget->setFocus(Qt::ActiveWindowFocusReason);
    }
}

bool MainWindow::event(QEvent *event)
{
    // Each native window Qt makes for it: what the window gains when it
    // grows (fullscreen) shows black until the game's picture reaches it.
    if (event->type() == QEvent::WinIdChange && windowHandle())
        setBlackBackground(windowHandle());
    return QMainWindow::event(event);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    event->ignore();
    emit windowGameClose();
}

void MainWindow::terminate()
{
    displayModes->restore();
    emit windowGameClose();
}

void MainWindow::applyDisplayMode()
{
    const DisplayMode current = displayModes->current();
    const auto mode =
        chooseDisplayMode(displayModes->modes(), current, int(resWidth), int(resHeight));
    // A refused change leaves the display as it is; nothing to tell.
    if (mode && !(*mode == current))
        displayModes->apply(*mode);
}

// The whole screen in the display mode now in force. The mode comes from the
// display: the screen object learns of a change later.
QRect MainWindow::fullscreenGeometry()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QPoint origin = screen ? screen->geometry().topLeft() : QPoint(0, 0);
    const DisplayMode mode = displayModes->current();
    if (mode.width > 0 && mode.height > 0)
        return QRect(origin, QSize(mode.width, mode.height));
    return QRect(origin, primaryScreenSize());
}

// A window manager that keeps fullscreen windows sizes, places and stacks
// the window itself, from where and how large it was. Without one (a bare X
// server, a kiosk) the window would keep its size, so it is given the
// screen, before the state: Qt drops the state of a window whose geometry is
// set after it, and a window manager then keeps a decorated window.
void MainWindow::showWholeScreen()
{
    if (!windowManagerKeepsFullscreen())
        setGeometry(fullscreenGeometry());
    showFullScreen();
}

void MainWindow::setFullscreen(bool on)
{
    fullscreen = on;
    if (on) {
        savedPosition = geometry().topLeft();
        if (!sizeChosen)
            savedSize = size();
        sizeChosen = false;
        applyDisplayMode();
        showWholeScreen();
        if (widget) {
            widget->setWindowed(false);
            widget->findResolutions();
        }
    } else {
        displayModes->restore();
        showNormal();
        // The window's own area, not its frame's position: the frame a
        // window manager gives back is not known yet (none while fullscreen),
        // and a position taken as the frame's would move the window by it.
        setGeometry(QRect(savedPosition, savedSize));
        if (widget)
            widget->setWindowed(true);
    }
}

void MainWindow::toggleFullscreen()
{
    setFullscreen(!fullscreen);
}

void MainWindow::setResolution(uint width, uint height)
{
    resWidth = width;
    resHeight = height;
    savedSize = QSize(int(width), int(height));
    // Chosen in a window, it must survive the next switch to fullscreen,
    // which would otherwise save the window's own size over it.
    sizeChosen = !fullscreen;
    if (fullscreen) {
        applyDisplayMode();
        showNormal();
        showWholeScreen();
    }
}
