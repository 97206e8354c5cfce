#include "gui/ClientMain.h"

#include "client/Client.h"
#include "gui/DisplayProbe.h"
#include "gui/MainWindow.h"
#include "gui/TerminationSignals.h"
#include "model/GameConstants.h"
#include "resources/ClientResources.h"
#include "resources/translations/Translations.h"
#include "scene/SurfaceSamples.h"

#include <QApplication>
#include <QSurfaceFormat>
#include <QTime>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>

namespace {

// Qt's X plug-in aborts the program when it cannot open its display: say
// plainly that there is none. The check looks where Qt will (-display
// before $DISPLAY; none for another platform); false when the game cannot
// start.
bool checkDisplay(int argc, char *argv[])
{
    QByteArrayList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(argv[i]);
    const DisplayTarget target = displayTarget(arguments, DisplayEnvironment::current());
    if (!target.x11)
        return true;
    if (target.xDisplay.isEmpty()) {
        std::fprintf(stderr, "brikwerk: no display to open the game's window on (DISPLAY is "
                             "not set). Start it from a graphical session.\n");
        return false;
    }
    if (!xDisplayOpens(target.xDisplay)) {
        std::fprintf(stderr,
                     "brikwerk: no display to open the game's window on (the display \"%s\" "
                     "cannot be opened). Start it from a graphical session.\n",
                     target.xDisplay.constData());
        return false;
    }
    return true;
}

// BRIKWERK_PEER_TIMEOUT (milliseconds): how long a hosted server waits for a
// silent player and the game's links for a silent server. Tests lengthen it,
// so that a starved machine does not end their games.
ClientEnvironment environmentFromSwitches()
{
    ClientEnvironment environment;
    bool ok = false;
    const int peerTimeout = qEnvironmentVariableIntValue("BRIKWERK_PEER_TIMEOUT", &ok);
    if (ok && peerTimeout > 0) {
        environment.timing.serverPeerTimeout = peerTimeout;
        environment.timing.clientPeerTimeout = peerTimeout;
    }
    return environment;
}

} // namespace

void setClientSurfaceFormat(int samples)
{
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setDepthBufferSize(24);
    format.setSamples(samples);
    QSurfaceFormat::setDefaultFormat(format);
}

int clientMain(int argc, char *argv[])
{
    if (!checkDisplay(argc, argv))
        return 1;
    setClientSurfaceFormat(preferredSamples);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(authorName);
    QCoreApplication::setOrganizationDomain(authorDomain);
    QCoreApplication::setApplicationName(applicationName);
    // Nothing that needs good randomness draws from this generator.
    std::srand(unsigned(QTime(0, 0).secsTo(QTime::currentTime())));

    QTranslator translator;
    // The working directory's file first, then the compiled-in one.
    (void)loadProgramTranslation(translator);
    QCoreApplication::installTranslator(&translator);
    initClientResources();

    // A GL widget without usable OpenGL would crash on its first show. The
    // renderer decides multisampling before any window exists.
    const GlProbe probe = probeOpenGL();
    if (!probe.available) {
        std::fprintf(stderr, "brikwerk: OpenGL is not available on this display.\n");
        return 1;
    }
    setClientSurfaceFormat(samplesForRenderer(probe));

    TerminationSignals termination;
    // Lives until the process ends; it quits the event loop itself.
    auto *client = new Client(environmentFromSwitches());
    int result = 0;
    {
        MainWindow window(client);
        QObject::connect(&termination, &TerminationSignals::terminationRequested, &window,
                         &MainWindow::terminate);
        window.show();
        result = QApplication::exec();
    }
    return result;
}
