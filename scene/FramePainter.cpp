/*
 * Paints one frame in a fixed order. setFrameState sets the fixed lighting and depth state and
 * clears all buffers. The scene is drawn into each viewport, endSceneState undoes the scene's
 * state and pops its matrix, and resetGlStateForPainter leaves GL the way QPainter expects.
 * Finally paintOverlay replays overlayPlan, mapping each step to an OverlayDrawers method. The
 * scene layer, the state reset and the overlay layer can also be called separately, so a caller
 * can repaint only part of a frame. Timing, when asked for, waits for the GPU around each layer.
 */
#include "scene/FramePainter.h"

#include "model/GameConstants.h"
#include "scene/GLTarget.h"
#include "scene/GlExtensions.h"
#include "scene/OverlayDrawers.h"

#include <QElapsedTimer>
#include <QPaintEngine>
#include <QPainter>

namespace {

// Mid grey, the background wherever no scene is drawn.
constexpr GLfloat clearGrey = 127.0f / 255.0f;

void setFrameState()
{
    glMatrixMode(GL_MODELVIEW);
    // Pushed here and popped in endSceneState, so the scene's model-view changes do not reach the
    // painter; the two calls must stay paired.
    glPushMatrix();
    glClearColor(clearGrey, clearGrey, clearGrey, 1.0f);
    glShadeModel(GL_SMOOTH);
    glClearDepth(1.0);
    // GL_LEQUAL also passes fragments at exactly the stored depth, not only nearer ones.
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glEnable(GL_MULTISAMPLE);

    const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const GLfloat materialAmbient[4] = {0.4f, 0.4f, 0.4f, 1.0f};
    const GLfloat materialDiffuse[4] = {0.4f, 0.4f, 0.4f, 1.0f};
    // The material is set for front faces only; with culling on, back faces are not drawn.
    glMaterialfv(GL_FRONT, GL_SPECULAR, white);
    glMaterialf(GL_FRONT, GL_SHININESS, 50.0f);
    glMaterialfv(GL_FRONT, GL_AMBIENT, materialAmbient);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, materialDiffuse);

    const GLfloat lightAmbient[4] = {0.1f, 0.1f, 0.1f, 1.0f};
    const GLfloat lightDiffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f};
    glLightfv(GL_LIGHT0, GL_SPECULAR, white);
    glLightfv(GL_LIGHT0, GL_AMBIENT, lightAmbient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, lightDiffuse);

    // From here the current colour is the ambient and diffuse material. It
    // starts equal to that material, so that the scene's first colour (the
    // room's white) is a change: Mesa copies a colour into the material only
    // when it differs from the current one, and would otherwise keep the
    // material above under a white room.
    glColor4fv(materialDiffuse);
    // With colour material on, each glColor sets the ambient and diffuse material (GL's default
    // mode), which is why the current colour was set to the material first.
    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    // All three at once: the renderer then starts each tile cleared instead
    // of reading the depth and stencil values back to keep the stencil's.
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

// Turns off what setFrameState enabled, except colour material, which resetGlStateForPainter turns
// off. It also pops the matrix pushed there, so it must follow setFrameState exactly once.
void endSceneState()
{
    glShadeModel(GL_FLAT);
    glDisable(GL_MULTISAMPLE);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

// ScreenDrawer::None draws nothing.
void drawScreen(OverlayDrawers &d, QPainter &p, ScreenDrawer screen)
{
    switch (screen) {
    case ScreenDrawer::Intro:
        d.drawIntro(p);
        break;
    case ScreenDrawer::MainMenu:
        d.drawMainMenu(p);
        break;
    case ScreenDrawer::SplitscreenMenu:
        d.drawSplitscreenMenu(p);
        break;
    case ScreenDrawer::MultiplayerMenu:
        d.drawMultiplayerMenu(p);
        break;
    case ScreenDrawer::HostMenu:
        d.drawHostMenu(p);
        break;
    case ScreenDrawer::Serverlist:
        d.drawServerlist(p);
        break;
    case ScreenDrawer::JoinMenu:
        d.drawJoinMenu(p);
        break;
    case ScreenDrawer::PasswordMenu:
        d.drawPasswordMenu(p);
        break;
    case ScreenDrawer::GameMenu:
        d.drawGameMenu(p);
        break;
    case ScreenDrawer::Highscore:
        d.drawHighscore(p);
        break;
    case ScreenDrawer::Options:
        d.drawOptions(p);
        break;
    case ScreenDrawer::Credits:
        d.drawCredits(p);
        break;
    case ScreenDrawer::None:
        break;
    }
}

} // namespace

// Any painter works here, since the plan holds all of the frame's decisions; the height is used
// only by the version line.
void paintOverlay(QPainter &p, OverlayDrawers &d, const OverlayInputs &inputs, int height)
{
    for (const OverlayCall &call : overlayPlan(inputs)) {
        switch (call.step) {
        case OverlayStep::InGameBanner:
            d.drawTextMessage(p, true);
            break;
        case OverlayStep::Divider:
            d.drawDivider(p);
            break;
        case OverlayStep::Points:
            d.drawPoints(p);
            break;
        case OverlayStep::Fps:
            d.drawFPS(p);
            break;
        case OverlayStep::PlayerList:
            d.drawPlayerlist(p, call.flag);
            break;
        case OverlayStep::Preview:
            d.drawPreview(p, call.y, call.flag);
            break;
        case OverlayStep::Score:
            d.drawScore(p, call.y, call.value);
            break;
        case OverlayStep::Time:
            d.drawTime(p, call.y, call.timeMs);
            break;
        case OverlayStep::Chat:
            d.drawChat(p);
            break;
        case OverlayStep::Background:
            d.drawBackground(p);
            break;
        case OverlayStep::Screen:
            drawScreen(d, p, call.screen);
            break;
        case OverlayStep::MessageBanner:
            d.drawTextMessage(p, false);
            break;
        case OverlayStep::ChatInput:
            d.drawChatInput(p);
            break;
        case OverlayStep::VersionLine:
            d.drawVersionLine(p, height);
            break;
        }
    }
}

void OverlayDrawers::drawVersionLine(QPainter &painter, int height)
{
    QFont font = painter.font();
    font.setPixelSize(10);
    font.setWeight(QFont::Normal);
    painter.setFont(font);
    painter.setPen(QColor(255, 255, 255, 255));
    // Leaves 5 pixels at the left, right and bottom. Bottom alignment with word wrap keeps a long
    // line growing upward from the bottom edge.
    const QRect area(5, 0, painter.device()->width() - 10, height - 5);
    painter.drawText(area, Qt::AlignLeft | Qt::AlignBottom | Qt::TextWordWrap,
                     applicationName + QLatin1Char(' ') + applicationVersion);
}

void resetGlStateForPainter(int deviceWidth, int deviceHeight)
{
    const GlExtensions &gl = glExtensions();
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // bindBuffer is null without buffer support, so both unbinds are skipped then.
    if (gl.bindBuffer) {
        gl.bindBuffer(GL_ARRAY_BUFFER_ARB, 0);
        gl.bindBuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    }
    if (gl.hasMultitexture()) {
        // Unit 1 is cleared first and both units are switched back to 0, so the painter starts on
        // texture unit 0.
        gl.activeTexture(GL_TEXTURE1_ARB);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_TEXTURE_CUBE_MAP);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        gl.clientActiveTexture(GL_TEXTURE1_ARB);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        gl.clientActiveTexture(GL_TEXTURE0_ARB);
        gl.activeTexture(GL_TEXTURE0_ARB);
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_CUBE_MAP);
    glBindTexture(GL_TEXTURE_2D, 0);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glDisable(GL_BLEND);
    // Colour material goes off before the white colour is set, so the white does not reach the
    // material.
    glDisable(GL_COLOR_MATERIAL);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glViewport(0, 0, deviceWidth, deviceHeight);
}

bool sceneDrawn(const FrameInputs &inputs)
{
    return sceneShown(inputs.overlay.states, inputs.overlay.errorShown);
}

void paintSceneLayer(QSize device, SceneRenderer &scene, const FrameInputs &inputs)
{
    setFrameState();
    if (sceneDrawn(inputs)) {
        // The state is copied so the inputs stay unchanged; its height and split-screen flag come
        // from the device and the overlay inputs.
        SceneState state = inputs.scene;
        state.height = device.height();
        state.splitscreen = inputs.overlay.splitscreen;
        for (const Viewport &v : sceneViewports(device.width(), state.splitscreen)) {
            scene.drawScene(v.x, v.width, v.player, state);
            // In split-screen each viewport's commands are flushed before the next one is drawn.
            if (state.splitscreen)
                glFlush();
        }
    }
    endSceneState();
}

void paintOverlayLayer(GLTarget *target, OverlayDrawers &drawers, const OverlayInputs &inputs,
                       const QRegion &only)
{
    QPaintDevice *device = target->overlayDevice();
    // The system clip holds whatever the drawers do with their own clips.
    QPaintEngine *engine = only.isEmpty() ? nullptr : device->paintEngine();
    if (engine)
        engine->setSystemClip(only);
    QPainter painter(device);
    startLikeWidget(painter, *target);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    paintOverlay(painter, drawers, inputs, target->logicalHeight());
    // The painter is ended before the system clip is cleared, so the clip covers all of its output
    // and no later painter inherits it.
    painter.end();
    if (engine)
        engine->setSystemClip(QRegion());
}

void paintFrame(GLTarget *target, SceneRenderer &scene, OverlayDrawers &drawers,
                const FrameInputs &inputs, FrameTiming *timing)
{
    const QSize device = target->deviceSize();
    QElapsedTimer clock;
    if (timing) {
        // Waits for queued GL work so the scene's time excludes earlier work; each later glFinish
        // charges a layer with its own GPU work.
        glFinish();
        clock.start();
    }

    paintSceneLayer(device, scene, inputs);
    resetGlStateForPainter(device.width(), device.height());
    if (timing) {
        glFinish();
        timing->sceneNs = clock.nsecsElapsed();
        clock.restart();
    }

    paintOverlayLayer(target, drawers, inputs.overlay);
    if (timing) {
        glFinish();
        timing->overlayNs = clock.nsecsElapsed();
    }
}
