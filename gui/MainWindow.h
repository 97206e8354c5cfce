#ifndef BRIKWERK_GUI_MAINWINDOW_H
#define BRIKWERK_GUI_MAINWINDOW_H

#include "gui/DisplayModes.h"
#include "gui/GLWidget.h"
#include "gui/GuiSettings.h"

#include <QMainWindow>

#include <memory>

class Client;

// The game client's only window: it switches the display to the chosen
// resolution and goes fullscreen before anything else is built, holds the GL
// widget as its only content, and switches between fullscreen and a window
// on request. Fullscreen fills the screen also where no window manager
// does it. A close request goes to the Client, which decides when the
// program ends. The desktop display mode comes back when the window goes.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // The game's window for the Client: reads its settings getters once and
    // connects the widget and the window to it.
    explicit MainWindow(Client *client,
                        std::unique_ptr<DisplayModes> displayModes = DisplayModes::create(),
                        const GLWidget::Services &services = GLWidget::Services());
    // Without a Client: settings given, nothing connected to a Client.
    MainWindow(const GuiSettings &options, std::unique_ptr<DisplayModes> displayModes,
               const GLWidget::Services &services = GLWidget::Services());
    ~MainWindow() override;

    GLWidget *glWidget() const { return widget; }
    // What the program asked for last. Not the window system's report: that
    // can differ (a display without a window manager reports no state).
    bool isFullscreen() const { return fullscreen; }

signals:
    void windowGameClose();

public slots:
    void setResolution(uint width, uint height);
    void toggleFullscreen();
    // SIGINT, SIGTERM: the desktop mode back at once, then the Client's quit.
    void terminate();

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    // Asks for the keyboard: without a window manager nobody else gives it.
    void showEvent(QShowEvent *event) override;

private:
    void connectClient(Client *client);
    void applyDisplayMode();
    QRect fullscreenGeometry();
    // showFullScreen(), and the screen's geometry where no window manager
    // gives it.
    void showWholeScreen();
    void setFullscreen(bool on);

    bool fullscreen = false;
    // Where the window's area (without a window manager's frame) was and
    // how large, to come back to.
    QPoint savedPosition;
    QSize savedSize;
    // savedSize is a resolution chosen while windowed: it outranks the size
    // the window has when it next goes fullscreen (once).
    bool sizeChosen = false;
    quint32 resWidth;
    quint32 resHeight;
    GLWidget *widget = nullptr;
    std::unique_ptr<DisplayModes> displayModes;
};

#endif
