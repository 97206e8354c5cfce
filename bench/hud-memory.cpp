// The head-up display's memory over a long game. The game's widget (never
// shown, so the offscreen platform will do) is fed what the Client passes on
// during a four-player game, on a clock this program moves: the player and
// ping lists every second, chat lines and join notices, the points popups
// of cleared rows; the overlay is painted FRAMES times a simulated second
// into an image of 1280x1024, except for five minutes in which no frame is
// painted (a hidden window) and a hostile server floods chat lines.
//
//   QT_QPA_PLATFORM=offscreen hud-memory [MINUTES, default 30] [FRAMES, default 10]
//
// Prints, every five simulated minutes and after the flood, the chat lines
// and popups held, the widget's children of both kinds (a line or popup
// that is dropped but not freed stays a child) and the resident size.

#include "gui/GLWidget.h"
#include "gui/WidgetMenus.h"
#include "menus/ChatOverlay.h"
#include "menus/PointsPopups.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTextStream>

#include <unistd.h>

namespace {

class SimulatedClock : public GameClock
{
public:
    qint64 nowMs() const override { return now; }
    qint64 now = 0;
};

class Widget : public GLWidget
{
public:
    using GLWidget::GLWidget;
    using GLWidget::paintOverlay;
};

double residentMiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0.0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int minutes = argc > 1 ? std::max(1, atoi(argv[1])) : 30;
    const int frames = argc > 2 ? std::max(1, atoi(argv[2])) : 10;

    SimulatedClock clock;
    GuiSettings settings;
    settings.showIntro = false;
    settings.playSounds = false;
    settings.showPreview = 1;
    settings.showFPS = true;
    GLWidget::Services services;
    services.clock = &clock;
    services.animate = false;
    Widget w(nullptr, settings, 1280, 1024, services);
    w.resize(1280, 1024);
    w.menus->resize(1280, 1024);
    w.resetGui(true, 4, false, true, false, 0);
    w.setBaseState(GuiGame, QStringLiteral("Game running"));
    w.setFieldsizeX(48);
    w.startPlayTime();

    QImage image(1280, 1024, QImage::Format_ARGB32_Premultiplied);
    QTextStream out(stdout);
    out << "minute  chat-lines  popups  line-objects  popup-objects  resident-MiB\n";
    const auto report = [&](int minute) {
        out << minute << "  " << w.hud->chat.lines().size() << "  " << w.hud->popups.popups().size()
            << "  " << w.findChildren<GameChatMessage *>().size() << "  "
            << w.findChildren<GamePoints *>().size() << "  "
            << QString::number(residentMiB(), 'f', 1) << Qt::endl;
    };

    const int hiddenFrom = minutes / 3;
    const int hiddenTo = hiddenFrom + 5;
    const QStringList names{"Ann", "Bob", "Cid", "Dan"};
    for (int second = 0; second < minutes * 60; ++second) {
        const int minute = second / 60;
        if (second % 300 == 0)
            report(minute);
        const bool hidden = minute >= hiddenFrom && minute < hiddenTo;
        // Lists every second, as the server sends them.
        w.updatePlayerlist(
            {0, 1, 2, 3}, names, {0, 1, 2, 3},
            {GamePlayer::Playing, GamePlayer::Playing, GamePlayer::Playing, GamePlayer::Playing});
        w.updatePinglist({0, 1, 2, 3}, {20, 40 + second % 7, 60, 80});
        // A chat line every two seconds, someone leaving and joining now and then.
        if (second % 2 == 0)
            w.displayChatMessage(second % 4, QStringLiteral("line %1 of the chat").arg(second));
        if (second % 97 == 0)
            w.displayChatMessage(-3, QStringLiteral("Eve has joined the game."));
        // A hostile server's flood while no frame is painted.
        if (hidden && second == hiddenFrom * 60) {
            for (int i = 0; i < 5000; ++i)
                w.displayChatMessage(1, QStringLiteral("flood %1").arg(i));
            out << "(5000 chat lines while hidden)\n";
            report(minute);
        }
        // Rows cleared every four seconds.
        if (second % 4 == 0)
            w.hud->addPoints(10 + 20 * (second % 3), second % 20);
        for (int frame = 0; frame < frames; ++frame) {
            clock.now += 1000 / frames;
            if (hidden)
                continue;
            image.fill(Qt::transparent);
            {
                QPainter painter(&image);
                w.paintOverlay(painter);
            }
            w.hud->endFrame();
        }
        w.updateFPS();
    }
    report(minutes);
    return 0;
}
