#ifndef BRIKWERK_GUI_TEXTTAP_H
#define BRIKWERK_GUI_TEXTTAP_H

#include <QByteArray>
#include <QFile>
#include <QString>

#include <functional>
#include <memory>

class BlockView;
class QPainter;
class QWidget;

// What the player sees, written down for tests that drive the program from
// outside. Off unless BRIKWERK_TEXT_TAP names a file: then, after each frame
// whose overlay texts or landed cells differ from the last record, one
// record is appended:
//   frame N
//   text X Y W H #rrggbb the text      one per line drawn, widget pixels
//   field W row0/row1/...              landed cells from the floor up: the
//                                      colour digit, or '.' for empty
//   tracked P X Y                      local player P's falling block (units)
//   end
class TextTap
{
public:
    // The tap the environment asks for; null when it asks for none.
    static std::unique_ptr<TextTap> fromEnvironment();
    explicit TextTap(const QString &path);

    // After a frame: paints the overlay once more onto a device that only
    // keeps its texts, and reads the landed cells.
    void afterFrame(const QWidget &widget, const std::function<void(QPainter &)> &paintOverlay,
                    const BlockView &blocks);

    // The field line of a record: the ground block's cells.
    static QByteArray fieldLine(const BlockView &blocks);

private:
    QFile file;
    QByteArray last;
    qint64 frame = 0;
};

#endif
