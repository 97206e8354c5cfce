#ifndef BRIKWERK_SCENE_SCENEKEY_H
#define BRIKWERK_SCENE_SCENEKEY_H

#include "scene/SceneRenderer.h"

#include <QPoint>
#include <QSize>
#include <QVector>

// Everything the 3D part of a frame is drawn from, as values: two frames
// with equal keys have the same scene pixels. Without a scene (no lobby or
// game beneath, or an error shown) the frame's grey background is all there
// is, and only the size counts.
struct SceneKey
{
    bool shown = false;
    QSize device; // the frame's size in device pixels
    float aspect = 0;
    bool splitscreen = false;
    int cameraOffset[2] = {0, 0};
    QPoint tracked[2];
    bool showPointers = false;
    int overrideColor[2] = {-1, -1};
    // What the renderer draws with: quality and field width, the GL objects
    // of its last build, and its colours.
    int quality = 0;
    int fieldsizeX = 0;
    quint64 build = 0;
    bool bump = false;
    bool buffers = false;
    float floorColor[4] = {0, 0, 0, 0};
    float wallColor[4] = {0, 0, 0, 0};
    // Per block in id order: its id, place, turn, colour, landing distance
    // and boxes (their offsets in every turn, colour and field width).
    QVector<int> blocks;

    bool operator==(const SceneKey &other) const;
    bool operator!=(const SceneKey &other) const { return !(*this == other); }
};

// The key of a frame of `device` size drawn from these inputs by this
// renderer; shown says whether the scene is drawn at all.
SceneKey sceneKey(bool shown, QSize device, bool splitscreen, const SceneState &state,
                  const SceneRenderer &renderer);

#endif
