#include "gui/MainWindow.h"

#include "gui/DisplayModes.h"
#include "model/GameConstants.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace {

QSize primaryScreenSize()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : QSize(640, 480);
}

} // namespace

MainWindow::MainWindow(const GuiSettings &options, std::unique_ptr<DisplayModes> modes,
                       const GLWidget::Services &services)
    : displayModes(std::move(modes))
{
    setWindowTitle(applicationName + QLatin1Char(' ') + applicationVersion);
    resWidth = options.resWidth ? options.resWidth : quint32(primaryScreenSize().width());
    resHeight = options.resHeight ? options.resHeight : quint32(primaryScreenSize().height());

    setFullscreen(true);
    savedPosition = QPoint(0, 0);
    savedSize = QSize(int(resWidth), int(resHeight));
    sizeChosen = true;

    auto *central = new QWidget(this);
    setCentralWidget(central);
    auto *layout = new QVBoxLayout(central);

    GLWidget::Services widgetServices = services;
    widgetServices.displayModes = displayModes.get();
    widget = new GLWidget(this, options, resWidth, resHeight, widgetServices);
    widget->setFocusPolicy(Qt::StrongFocus);
    widget->setFocus();
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(widget, 0);
    central->setLayout(layout);

    connect(widget, &GLWidget::setResolution, this, &MainWindow::setResolution);
    connect(widget, &GLWidget::toggleFullscreen, this, &MainWindow::toggleFullscreen);
}

MainWindow::~MainWindow()
{
    displayModes->restore();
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

void MainWindow::setFullscreen(bool on)
{
    fullscreen = on;
    if (on) {
        savedPosition = pos();
        if (!sizeChosen)
            savedSize = size();
        sizeChosen = false;
        applyDisplayMode();
        showFullScreen();
        if (widget) {
            widget->setWindowed(false);
            widget->findResolutions();
        }
    } else {
        displayModes->restore();
        showNormal();
        move(savedPosition);
        resize(savedSize);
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
    sizeChosen = true;
    if (fullscreen) {
        applyDisplayMode();
        showNormal();
        showFullScreen();
    }
}
