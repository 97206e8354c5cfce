#ifndef BRIKWERK_TESTS_GUI_INPUTRIG_H
#define BRIKWERK_TESTS_GUI_INPUTRIG_H

// A GLWidget without a window for the input tests: its stack set by hand, a
// game or lobby entered, and key and mouse events sent straight to it.

#include "GuiFakes.h"
#include "KeySupport.h"

#include "gui/GLWidget.h"
#include "gui/WidgetMenus.h"
#include "model/GamePlayer.h"

#include <QCoreApplication>
#include <QMouseEvent>

#include <memory>

namespace InputRig {

using States = QList<GuiState>;

struct Rig
{
    Rig()
    {
        GuiSettings settings;
        settings.showIntro = false;
        settings.name1 = "Ann";
        settings.serverName = "Server";
        settings.maxPlayers = 4;
        GLWidget::Services services;
        services.clock = &clock;
        services.soundSinks = fakeSoundSinks();
        services.animate = false;
        widget = std::make_unique<GLWidget>(nullptr, settings, 640, 480, services);
        widget->resize(640, 480);
        widget->menus->resize(640, 480);
    }

    // The stack as given: its first state the base, the others pushed.
    void setStates(const States &states)
    {
        widget->setBaseState(states.first(), QString());
        for (qsizetype i = 1; i < states.size(); ++i)
            widget->pushGuiState(states.at(i), true);
    }

    // A running game (or lobby) of this client, connection 1.
    void enterGame(GuiState base, bool splitscreen, bool host = false, bool spec = false,
                   int mPlayers = 1)
    {
        widget->resetGui(true, mPlayers, splitscreen, host, spec, 1);
        widget->setBaseState(base, QString());
        widget->unlockKeys();
        if (base == GuiGame)
            widget->startPlayTime();
    }

    void send(const Keys &keys) { KeySupport::send(widget.get(), keys); }

    void mouse(QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::NoButton)
    {
        QMouseEvent event(type, pos, widget->mapToGlobal(pos), button, button, Qt::NoModifier);
        QCoreApplication::sendEvent(widget.get(), &event);
    }
    void click(QPoint pos, Qt::MouseButton button = Qt::LeftButton)
    {
        mouse(QEvent::MouseButtonPress, pos, button);
    }

    QList<int> counters() const
    {
        return QList<int>(std::begin(widget->keyCounters), std::end(widget->keyCounters));
    }
    QList<bool> heldKeys() const
    {
        return QList<bool>(std::begin(widget->keyHeld), std::end(widget->keyHeld));
    }

    // A player record of the lobby's list.
    void addPlayer(int slot, int connId, int local, int status)
    {
        auto *player = new GamePlayer(connId, QStringLiteral("P%1").arg(slot), -1, true, status);
        widget->players.playerSlots.insert(slot, player);
        widget->players.playersByKey.insert(connId * 10 + local, player);
    }

    FakeClock clock;
    std::unique_ptr<GLWidget> widget;
};

inline QList<int> counters(std::initializer_list<std::pair<int, int>> set)
{
    QList<int> c(10, 0);
    for (const auto &[index, value] : set)
        c[index] = value;
    return c;
}

} // namespace InputRig

#endif
