#ifndef BRIKWERK_TESTS_GUI_GAMEWINDOW_H
#define BRIKWERK_TESTS_GUI_GAMEWINDOW_H

// The game's main window with a real Client, for the tests that play it
// through the window system: the Client's files live in the test's
// directory, its quits are recorded instead of ending the test, and sounds
// go to a silent fake. Its games and the servers it hosts wait long for a
// silent peer (support::patientTiming), and a test that fails after the
// Client showed an error (the lost connection) says so.

#include "GuiFakes.h"
#include "client/Client.h"
#include "gui/MainWindow.h"
#include "support/Waiting.h"

#include <QSettings>
#include <QStringList>
#include <QTest>
#include <QVariantMap>
#include <QWindow>

#include <memory>

// Writes settings.ini in `directory`: no intro and no sounds, then `values`.
inline void writeWindowSettings(const QString &directory, const QVariantMap &values = {})
{
    QSettings settings(directory + "/settings.ini", QSettings::IniFormat);
    settings.setValue("Client/General/ShowIntro", false);
    settings.setValue("Client/Audio/PlaySounds", false);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        settings.setValue(it.key(), it.value());
}

class GameWindow
{
public:
    GameWindow(const QString &directory, const QList<DisplayMode> &modes, bool animate = true)
        : client(environmentFor(directory, &quits)),
          window(&client, std::make_unique<FakeDisplayModes>(modes), servicesFor(animate))
    {
        QObject::connect(&client, &Client::displayError, &window,
                         [this](const QString &message, bool) { errors.append(message); });
    }
    // A failed step may only be what follows from an error: the test says
    // which (after the lost connection a key goes to the main menu).
    ~GameWindow()
    {
        if (QTest::currentTestFailed() && !errors.isEmpty())
            QTest::qFail(qPrintable(QStringLiteral("The game showed before this failure: \"%1\"")
                                        .arg(errors.join(QStringLiteral("\", \"")))),
                         __FILE__, __LINE__);
    }

    // Shows the window; true once it is exposed. On a busy machine that took
    // up to 7 s (load 30 on 8 cores): only a window that never comes fails.
    bool show()
    {
        window.show();
        return QTest::qWaitForWindowExposed(&window, 30000);
    }
    QWindow *handle() const { return window.windowHandle(); }
    GLWidget &widget() const { return *window.glWidget(); }

    // The exit codes the Client asked to end the program with.
    QList<int> quits;
    // The errors the Client showed.
    QStringList errors;
    Client client;
    MainWindow window;

private:
    static ClientEnvironment environmentFor(const QString &directory, QList<int> *quits)
    {
        ClientEnvironment environment;
        environment.directory = directory;
        environment.quit = [quits](int code) { quits->append(code); };
        environment.timing = support::patientTiming();
        return environment;
    }
    static GLWidget::Services servicesFor(bool animate)
    {
        GLWidget::Services services;
        services.soundSinks = fakeSoundSinks();
        services.animate = animate;
        return services;
    }
};

#endif
