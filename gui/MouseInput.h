#ifndef BRIKWERK_GUI_MOUSEINPUT_H
#define BRIKWERK_GUI_MOUSEINPUT_H

class GLWidget;
class QMouseEvent;

// The pointer over the menus and the kick list, and the one dispatcher that
// the mouse and the keys end in: the entry under the pointer becomes the
// current one, a press chooses it (backwards with the right button), and
// choosing an entry is the screen's of the top state, or a kick row's over
// the lobby and the game.
class MouseInput
{
public:
    explicit MouseInput(GLWidget &widget);

    void mouseMove(QMouseEvent *event);
    void mousePress(QMouseEvent *event);
    // Performs an entry of the top state's screen; backwards steps values
    // the other way round.
    void activateMenuEntry(int entry, bool backwards);

private:
    bool isKickListActive() const;
    void kick(int row);

    GLWidget &w;
};

#endif
