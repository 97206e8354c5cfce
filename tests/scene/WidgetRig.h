#pragma once

// The game's GL widget with fake sound outputs (kept for counting what
// played) and no frame loop, for the scene's slots and frames.

#include "gui/GLWidget.h"
#include "gui/GuiFakes.h"
#include "gui/SoundChannels.h"

#include <memory>

struct WidgetRig
{
    explicit WidgetRig(int quality = 1, bool playSounds = true)
    {
        GuiSettings settings;
        settings.showIntro = false;
        settings.quality = quality;
        settings.playSounds = playSounds;
        GLWidget::Services services;
        services.soundSinks = fakeSoundSinks(&sinks);
        services.animate = false;
        widget = std::make_unique<GLWidget>(nullptr, settings, 640, 480, services);
    }

    // Plays asked of a channel: the one started plus the replays queued.
    int plays(SoundChannels::Channel channel) const
    {
        return int(sinks.at(channel)->started.size()) + widget->sounds->pendingReplays[channel];
    }

    QList<FakeSoundSink *> sinks;
    std::unique_ptr<GLWidget> widget;
};
