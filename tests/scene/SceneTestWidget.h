#pragma once

// A GL widget that draws frames the way the game's widget does (the scene
// renderer and the frame painter over a block view), with overlay drawers
// that paint known marks, for probing pictures under Xvfb.

#include "model/GameBlock.h"
#include "model/GameBox.h"
#include "resources/ClientResources.h"
#include "scene/BlockView.h"
#include "scene/FramePainter.h"
#include "scene/GLTarget.h"
#include "scene/OverlayDrawers.h"
#include "scene/SceneCamera.h"
#include "scene/SceneRenderer.h"

#include <QImage>
#include <QMatrix4x4>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QPainter>
#include <QSurfaceFormat>
#include <QTest>

#include <cmath>
#include <functional>

// The format the game asks for: a compatibility profile (fixed-function GL)
// with multisampling.
inline void useGameSurfaceFormat()
{
    QSurfaceFormat format;
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setSamples(4);
    QSurfaceFormat::setDefaultFormat(format);
}

class SceneTestWidget : public QOpenGLWidget, public OverlayDrawers
{
public:
    explicit SceneTestWidget(bool plainGl = false) : plainGl(plainGl)
    {
        initClientResources();
        inputs.overlay.states = {GuiGame};
        inputs.overlay.score = 0;
        setAttribute(Qt::WA_DontShowOnScreen, false);
    }
    ~SceneTestWidget() override { renderer.releaseGL(); }

    WidgetTarget target{this};
    SceneRenderer renderer{&target};
    BlockView view;
    FrameInputs inputs;
    // Overlay marks: a white square under the score, and whatever a test adds.
    bool markScore = true;
    std::function<void(QPainter &)> mainMenu;
    int paintedFrames = 0;

    // Shows the widget at a size and waits until the GL set-up ran.
    bool showAt(int width, int height)
    {
        resize(width, height);
        show();
        return QTest::qWaitForWindowExposed(this) && renderer.isInitialized();
    }

    QImage picture() { return grabFramebuffer().convertToFormat(QImage::Format_RGB32); }

    // Window position of a point of the field (column, row, distance out
    // from the box centre) seen by a viewport, as drawScene projects it.
    QPoint project(float column, float row, float outwards, int viewportX, int viewportWidth,
                   int player = 0) const
    {
        const int n = renderer.getFieldsizeX();
        const float radius = SceneCamera::fieldRadius(n);
        const SceneCamera::Frustum f =
            SceneCamera::frustum(inputs.scene.aspect, inputs.overlay.splitscreen);
        const float camera = SceneCamera::cameraColumn(view.trackedPosition(player).x(),
                                                       inputs.scene.cameraOffset[player], n);
        QMatrix4x4 m;
        m.frustum(f.left, f.right, f.bottom, f.top, f.nearPlane, f.farPlane);
        m.translate(0, 0, SceneCamera::eyeDistance);
        m.scale(SceneCamera::sceneScale);
        m.rotate(SceneCamera::tiltDegrees, 1, 0, 0);
        m.translate(0, SceneCamera::lookAtHeight, 0);
        m.rotate(-SceneCamera::columnDegrees(camera, n), 0, 1, 0);
        m.rotate(360.0f / float(n) * column, 0, 1, 0);
        m.translate(0, row, radius - 0.5f + outwards);
        const QVector3D ndc = m.map(QVector3D(0, 0, 0));
        const float x = float(viewportX) + (ndc.x() + 1.0f) / 2.0f * float(viewportWidth);
        const float y = (ndc.y() + 1.0f) / 2.0f * float(height());
        return QPoint(int(x), height() - 1 - int(y));
    }

    void drawScore(QPainter &painter, int y, int) override
    {
        if (markScore)
            painter.fillRect(QRect(20, y, 20, 20), Qt::white);
    }
    void drawMainMenu(QPainter &painter) override
    {
        if (mainMenu)
            mainMenu(painter);
    }

protected:
    void initializeGL() override
    {
        if (plainGl)
            qputenv("BRIKWERK_GL_PLAIN", "1");
        renderer.initializeGL(false);
        qunsetenv("BRIKWERK_GL_PLAIN");
    }
    void resizeGL(int w, int h) override { inputs.scene.aspect = sceneAspect(w, h); }
    void paintGL() override
    {
        inputs.scene.blocks = &view;
        paintFrame(&target, renderer, *this, inputs);
        ++paintedFrames;
    }

private:
    bool plainGl;
};

// A new block as the network delivers it.
inline GameBlock *fieldBlock(int id, int color, int kind, int x, int y, int rotation, int n)
{
    return new GameBlock(id, color, kind, x, y, rotation, n);
}

// The ground block with one box in each listed cell.
inline GameBlock *groundBlock(int n, const QList<QPoint> &cells, int color = 6)
{
    auto *ground = new GameBlock(0, 0, 0, n);
    for (const QPoint &cell : cells) {
        const int x[4] = {cell.x() * 50, cell.x() * 50, cell.x() * 50, cell.x() * 50};
        const int y[4] = {cell.y() * 50, cell.y() * 50, cell.y() * 50, cell.y() * 50};
        ground->boxes.append(new GameBox(color, x, y, n));
    }
    return ground;
}
