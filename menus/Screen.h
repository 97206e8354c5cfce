#ifndef BRIKWERK_MENUS_SCREEN_H
#define BRIKWERK_MENUS_SCREEN_H

#include <QObject>
#include <QPoint>
#include <QSize>

class MenuFrame;
class QPainter;

// One screen or panel of the overlay. The frame paints it while its state is
// on top and offers it the input; each handler says whether it took the event.
class Screen : public QObject
{
    Q_OBJECT

public:
    explicit Screen(MenuFrame &frame, QObject *parent = nullptr);

    // Paints one frame into a widget of the given size.
    virtual void paint(QPainter &painter, QSize size) = 0;
    // A key press (Qt::Key), auto-repeats already filtered by the frame.
    virtual bool keyPressed(int key);
    virtual bool mouseMoved(const QPoint &pos);
    virtual bool mousePressed(const QPoint &pos, Qt::MouseButton button);
    // Forgets what the screen keeps between frames.
    virtual void reset();

protected:
    MenuFrame &frame;
};

// A screen of numbered entries: the keys move the current entry and choose
// it, the mouse hovers and clicks the registered hit rectangles.
class MenuScreen : public Screen
{
    Q_OBJECT

public:
    using Screen::Screen;

    // Up/W and Down/S move through the enabled entries with wrap-around,
    // Return and Enter choose the current entry, Escape as the screen says.
    bool keyPressed(int key) override;
    // The first registered rectangle under the pointer makes its entry current.
    bool mouseMoved(const QPoint &pos) override;
    // ... and a press there chooses it, backwards for the right button.
    bool mousePressed(const QPoint &pos, Qt::MouseButton button) override;

    // Performs an entry; backwards steps values the other way.
    virtual void activate(int entry, bool backwards) = 0;
    virtual int entryCount() const = 0;
    virtual bool isEntryEnabled(int entry) const;

protected:
    // Escape; returns whether it did anything.
    virtual bool escape();
    // Moves the current entry one step, passing over disabled entries.
    void step(int direction);
};

#endif
