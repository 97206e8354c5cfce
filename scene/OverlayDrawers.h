#ifndef BRIKWERK_SCENE_OVERLAYDRAWERS_H
#define BRIKWERK_SCENE_OVERLAYDRAWERS_H

#include <QtGlobal>

class QPainter;

// The drawers of the 2D overlay that the frame calls, in the frame's order,
// with the frame's painter. The GL widget implements them over the menus and
// the head-up display, every one of them; a drawer not overridden draws
// nothing, so that the scene tests' widget marks only what it watches.
class OverlayDrawers
{
public:
    virtual ~OverlayDrawers() = default;

    virtual void drawTextMessage(QPainter &, bool /*inGame*/) {}
    virtual void drawDivider(QPainter &) {}
    virtual void drawPoints(QPainter &) {}
    virtual void drawFPS(QPainter &) {}
    virtual void drawPlayerlist(QPainter &, bool /*full*/) {}
    virtual void drawPreview(QPainter &, int /*top*/, bool /*bottomLayout*/) {}
    virtual void drawScore(QPainter &, int /*y*/, int /*score*/) {}
    virtual void drawTime(QPainter &, int /*y*/, qint64 /*playedMs*/) {}
    virtual void drawChat(QPainter &) {}
    virtual void drawChatInput(QPainter &) {}
    virtual void drawBackground(QPainter &) {}
    virtual void drawIntro(QPainter &) {}
    virtual void drawMainMenu(QPainter &) {}
    virtual void drawSplitscreenMenu(QPainter &) {}
    virtual void drawMultiplayerMenu(QPainter &) {}
    virtual void drawHostMenu(QPainter &) {}
    virtual void drawServerlist(QPainter &) {}
    virtual void drawJoinMenu(QPainter &) {}
    virtual void drawPasswordMenu(QPainter &) {}
    virtual void drawGameMenu(QPainter &) {}
    virtual void drawHighscore(QPainter &) {}
    virtual void drawOptions(QPainter &) {}
    virtual void drawCredits(QPainter &) {}
    // The application name and version at the bottom left, white, its
    // bottom 5 pixels above the widget's.
    virtual void drawVersionLine(QPainter &painter, int height);
};

#endif
