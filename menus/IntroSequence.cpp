/*
 * Runs the intro's frame schedule and paints it. playVideo is called on each video-timer tick and
 * reads the frame's counter. Before frame 0 it creates the two letters, then moves them through
 * their falls, plays the landing and title sounds, and hands over to the main menu at lastFrame.
 * paint reads the same counter for the backdrop flash, the name and the letters. The letters are
 * owned here and deleted with the sequence.
 */
#include "menus/IntroSequence.h"

#include "menus/IntroBlock.h"
#include "menus/MenuFrame.h"
#include "menus/OverlayStyle.h"
#include "menus/Palette.h"
#include "model/GameConstants.h"

#include <QPainter>
#include <QTimer>

#include <cmath>
#include <cstdlib>

namespace {

// Frames of the schedule.
constexpr int firstFallEnd = 99;
constexpr int secondFallStart = 100;
constexpr int secondFallEnd = 199;
constexpr int flashStart = 250;
constexpr int flashPeak = 300;
constexpr int flashEnd = 349;
constexpr int titleFrame = 300;

// The monogram's square is 300 px wide and stands on a line 115 px below the
// middle; the name's bottom is 185 px below the middle.
constexpr int monogramHalfWidth = 150;
constexpr int monogramBaseline = 115;
constexpr int titleBottom = 185;

} // namespace

IntroSequence::IntroSequence(MenuFrame &frame, QObject *parent) : Screen(frame, parent) {}

IntroSequence::~IntroSequence()
{
    delete letters[0];
    delete letters[1];
}

IntroBlock *IntroSequence::introBlock(int key) const
{
    // Other keys give null instead of reading past the two-element array.
    return key == 0 || key == 1 ? letters[key] : nullptr;
}

QColor IntroSequence::backdrop(int frame)
{
    if (frame < flashStart || frame > flashEnd)
        return Palette::backgroundFill;
    // Frame 250 gives d = 50 and black, 275 gives d = 25 and g = 127, 300 gives white, and 349
    // gives g = 5.
    const int d = std::abs(frame - flashPeak);
    // In floating point: an integer d / 50 would be 0 all through the flash.
    const int g = int((1.0 - double(d) / 50.0) * 255.0);
    return QColor(g, g, g, Palette::backgroundFill.alpha());
}

int IntroSequence::fallOffset(int frame, int firstFrame, int height)
{
    // t runs from 1 at firstFrame to 0 at firstFrame + 99. In a 600 px widget the distance is 600
    // / 2 + 150 = 450 px, six 75 px steps. So firstFrame gives -450, the height the letters are
    // created at, and firstFrame + 49 gives floor(49 / 99 * 6) = 2 steps, -150.
    const double t = double(firstFrame + firstFallEnd - frame) / 99.0;
    const double steps = std::floor(t * double(height / 2 + 150) / double(IntroBox::size));
    return int(-double(IntroBox::size) * steps);
}

int IntroSequence::introFrame() const
{
    return frame.introFrame();
}

void IntroSequence::start()
{
    frame.videoTimer().start(tickMs);
}

void IntroSequence::startCredits()
{
    frame.setIntroFrame(0);
    frame.videoTimer().start(tickMs);
}

void IntroSequence::skip()
{
    frame.videoTimer().stop();
    frame.setBaseState(GuiMainMenu, QString());
}

bool IntroSequence::keyPressed(int key)
{
    if (key != Qt::Key_Escape && key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    skip();
    return true;
}

bool IntroSequence::mousePressed(const QPoint &, Qt::MouseButton)
{
    skip();
    return true;
}

void IntroSequence::playVideo()
{
    const int f = frame.introFrame();
    if (frame.baseState() != GuiIntro) {
        frame.setIntroFrame(f + 1);
        return;
    }
    const int height = frame.overlayStyle().size().height();
    if (f < 0) {
        // Half the widget plus 150 px above the place of rest puts the letters above the top edge;
        // the null checks create each one only once.
        const int above = -150 - height / 2;
        if (!letters[0])
            letters[0] = new IntroBlock(0, 0, 0, 0, above, 3);
        if (!letters[1])
            letters[1] = new IntroBlock(1, 1, 1, 150, above, 1);
    } else if (f <= firstFallEnd) {
        if (letters[0])
            letters[0]->setPosition(0, fallOffset(f, 0, height), f < 50 ? 3 : 0);
        if (f == firstFallEnd && frame.playSounds())
            frame.playSound(SoundLand);
    } else if (f <= secondFallEnd) {
        // It also slides in from the right: two steps, then one, then none.
        const double t = double(secondFallEnd - f) / 99.0;
        // floor(2t) is 2 only at frame 100, 1 for frames 101-149 and 0 from 150 on, so x is -150,
        // then -75, then 0.
        const int x = int(-double(IntroBox::size) * std::floor(2.0 * t));
        if (letters[1])
            letters[1]->setPosition(x, fallOffset(f, secondFallStart, height), 0);
        if (f == secondFallEnd && frame.playSounds())
            frame.playSound(SoundLand);
    } else if (f == titleFrame) {
        if (frame.playSounds())
            frame.playSound(SoundPoint);
    } else if (f >= lastFrame) {
        frame.videoTimer().stop();
        frame.setBaseState(GuiMainMenu, QString());
    }
    // The counter advances on every tick, the one that hands over to the main menu included.
    frame.setIntroFrame(f + 1);
}

void IntroSequence::paint(QPainter &painter, QSize size)
{
    const int w = size.width();
    const int h = size.height();
    const int f = frame.introFrame();
    painter.fillRect(QRect(0, 0, w, h), backdrop(f));

    if (f >= titleFrame) {
        painter.setFont(frame.overlayStyle().fontIntro);
        painter.setPen(Palette::introText);
        const QRect bounds = painter.fontMetrics().boundingRect(applicationName);
        const QRect rect((w - bounds.width()) / 2, h / 2 - bounds.height() + titleBottom,
                         bounds.width(), bounds.height());
        painter.drawText(rect, Qt::AlignCenter, applicationName);
    }

    // Letters are still null before the first tick and are skipped.
    for (IntroBlock *letter : letters) {
        if (letter)
            letter->paint(&painter, frame.overlayStyle().scale, w / 2 - monogramHalfWidth,
                          h / 2 + monogramBaseline, -1, false);
    }
}
