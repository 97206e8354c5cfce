#ifndef BRIKWERK_MENUS_CREDITSSCREEN_H
#define BRIKWERK_MENUS_CREDITSSCREEN_H

#include "menus/Screen.h"

#include <QList>
#include <QStringList>

class IntroSequence;

// The credits (state 21): blocks of lines rising from the bottom edge at
// 2 px per tick of the video timer, then back to the main menu.
class CreditsScreen : public Screen
{
    Q_OBJECT

public:
    CreditsScreen(MenuFrame &frame, IntroSequence &video, QObject *parent = nullptr);

    // Paints one frame; ends the screen once the last block is out of view.
    void paint(QPainter &painter, QSize size) override;
    // Escape, Return or Enter end the credits.
    bool keyPressed(int key) override;
    // Any button ends them.
    bool mousePressed(const QPoint &pos, Qt::MouseButton button) override;

    // Five blocks, the first line of each its heading.
    const QList<QStringList> &credits() const { return text; }
    static QList<QStringList> buildCredits();

private:
    IntroSequence &video;
    const QList<QStringList> text;
};

#endif
