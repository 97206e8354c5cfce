#include "PrivateXvfb.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <QDeadlineTimer>
#include <QThread>

#include <unistd.h>

namespace {

struct DisplayConnection
{
    explicit DisplayConnection(const QByteArray &name) : display(XOpenDisplay(name.constData())) {}
    ~DisplayConnection()
    {
        if (display)
            XCloseDisplay(display);
    }
    Display *display;
};

} // namespace

PrivateXvfb::PrivateXvfb(QSize screen)
{
    int pipe[2];
    if (::pipe(pipe) != 0)
        return;
    // -displayfd: the server picks a free display and writes its number.
    server.setChildProcessModifier([pipe] {
        ::close(pipe[0]);
        ::dup2(pipe[1], 3);
    });
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start("Xvfb", {"-displayfd", "3", "-nolisten", "tcp", "-noreset", "-screen", "0",
                          QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height())});
    ::close(pipe[1]);
    QByteArray number;
    char c = 0;
    while (::read(pipe[0], &c, 1) == 1 && c != '\n')
        number.append(c);
    ::close(pipe[0]);
    if (number.isEmpty() || !server.waitForStarted(5000))
        return;
    name = ":" + number;
}

PrivateXvfb::~PrivateXvfb()
{
    if (server.state() != QProcess::NotRunning) {
        server.terminate();
        if (!server.waitForFinished(5000))
            server.kill();
        server.waitForFinished(5000);
    }
}

bool PrivateXvfb::addMode(QSize size)
{
    DisplayConnection x(name);
    if (!x.display)
        return false;
    const Window root = DefaultRootWindow(x.display);
    XRRScreenResources *resources = XRRGetScreenResources(x.display, root);
    if (!resources || resources->noutput < 1)
        return false;
    const QByteArray modeName =
        QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toLatin1();
    XRRModeInfo info = {};
    info.width = size.width();
    info.height = size.height();
    info.name = const_cast<char *>(modeName.constData());
    info.nameLength = modeName.size();
    const RRMode mode = XRRCreateMode(x.display, root, &info);
    XRRAddOutputMode(x.display, resources->outputs[0], mode);
    XRRFreeScreenResources(resources);
    XSync(x.display, False);
    return mode != 0;
}

QSize PrivateXvfb::screenSize() const
{
    DisplayConnection x(name);
    if (!x.display)
        return QSize();
    XRRScreenConfiguration *config = XRRGetScreenInfo(x.display, DefaultRootWindow(x.display));
    int count = 0;
    XRRScreenSize *sizes = XRRConfigSizes(config, &count);
    Rotation rotation = 0;
    const int index = XRRConfigCurrentConfiguration(config, &rotation);
    const QSize result = index < count ? QSize(sizes[index].width, sizes[index].height) : QSize();
    XRRFreeScreenConfigInfo(config);
    return result;
}
