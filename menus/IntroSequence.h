#ifndef BRIKWERK_MENUS_INTROSEQUENCE_H
#define BRIKWERK_MENUS_INTROSEQUENCE_H

#include "menus/Screen.h"

#include <QColor>

class IntroBlock;

// The opening animation (state 0): two letters fall into place box by box,
// the backdrop flashes and the name comes up, then the main menu follows.
// The frame's 20 ms video timer calls playVideo; its frame counter also
// scrolls the credits.
class IntroSequence : public Screen
{
    Q_OBJECT

public:
    static constexpr int tickMs = 20;
    // The frame at which the main menu replaces the intro.
    static constexpr int lastFrame = 400;

    explicit IntroSequence(MenuFrame &frame, QObject *parent = nullptr);
    ~IntroSequence() override;

    // Paints the intro: the backdrop, the name from frame 300, the letters.
    void paint(QPainter &painter, QSize size) override;
    // Escape, Return or Enter skip to the main menu.
    bool keyPressed(int key) override;
    // Any button skips to the main menu.
    bool mousePressed(const QPoint &pos, Qt::MouseButton button) override;

    // Starts the video timer for the intro (the counter is -1 until the first tick).
    void start();
    // Restarts the counter at 0 and the timer for the credits.
    void startCredits();
    // Stops the timer and brings the main menu back as the base state.
    void skip();

    int introFrame() const;
    // The letter under key 0 or 1 once the first tick has made them, else null.
    IntroBlock *introBlock(int key) const;

    // The backdrop at a frame: a flash from black at 250 through white at 300
    // back to dark at 349, dark translucent otherwise.
    static QColor backdrop(int frame);
    // A falling letter's offset from its place (negative: above it) at a
    // frame of the 100-frame fall that begins at firstFrame, in a widget
    // height pixels high: whole 75 px steps, 0 from the landing on.
    static int fallOffset(int frame, int firstFrame, int height);

public slots:
    // One 20 ms tick: in the intro the schedule below, otherwise only the
    // counter advances (the credits scroll by it).
    void playVideo();

private:
    IntroBlock *letters[2] = {nullptr, nullptr};
};

#endif
