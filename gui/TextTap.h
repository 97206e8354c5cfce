#ifndef BRIKWERK_GUI_TEXTTAP_H
#define BRIKWERK_GUI_TEXTTAP_H

#include "client/GuiState.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class BlockView;
class QKeyEvent;
class QPainter;
class QWidget;

// What the player sees, written down for tests that drive the program from
// outside. Off unless BRIKWERK_TEXT_TAP names a file: then, after each frame
// whose record differs from the last one, that record is appended:
//   frame N
//   text X Y W H #rrggbb the text      one per line drawn, widget pixels
//   field W row0/row1/...              landed cells from the floor up: the
//                                      colour digit, or '.' for empty
//   tracked P X Y                      local player P's falling block (units)
//   presses N D                        key presses (no repeats) and mouse
//                                      presses received so far, and how many
//                                      of them were dropped: keys while the
//                                      lobby's keys were locked, clicks on
//                                      no entry
//   screen S S ...                     the GUI states from the base to the
//                                      top: the screen shown
//   locked                             while the lobby's keys are locked
//   error                              while an error message is shown
//   end
// So a driver sees whether its press was taken, and whether the screen takes
// keys, before it presses (every press and every unlock brings a frame); and
// for a press dropped, whether it met the lock or a screen that had changed
// (a new screen registers its entries for the mouse as it is drawn).
class TextTap
{
public:
    // What the widget knows beside what it draws.
    struct Status
    {
        // Presses dropped so far.
        qint64 dropped = 0;
        bool keysLocked = false;
        bool error = false;
        QList<GuiState> screen;
    };

    // The tap the environment asks for; null when it asks for none.
    static std::unique_ptr<TextTap> fromEnvironment();
    explicit TextTap(const QString &path);

    // After the widget took a key or a mouse button press.
    void keyPressed(const QKeyEvent &event);
    void buttonPressed() { ++presses; }

    // After a frame: paints the overlay once more onto a device that only
    // keeps its texts, and reads the landed cells.
    void afterFrame(const QWidget &widget, const std::function<void(QPainter &)> &paintOverlay,
                    const BlockView &blocks, const Status &status);

    // The field line of a record: the ground block's cells.
    static QByteArray fieldLine(const BlockView &blocks);

private:
    QFile file;
    QByteArray last;
    qint64 frame = 0;
    qint64 presses = 0;
};

#endif
