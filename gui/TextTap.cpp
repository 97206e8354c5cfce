/*
 * Writes a text record of what is on screen to a file named by BRIKWERK_TEXT_TAP. After each frame
 * it paints the overlay again onto a capturing device to collect the drawn texts. It then adds the
 * ground block's cells, the tracked block positions, press counts and the widget's status. A
 * record is appended only when it differs from the previous one.
 */
#include "gui/TextTap.h"

#include "menus/TextCapture.h"
#include "model/GameBlock.h"
#include "model/GameBox.h"
#include "model/GameConstants.h"
#include "model/GameGrid.h"
#include "scene/BlockView.h"

#include <QKeyEvent>
#include <QPainter>
#include <QWidget>

#include <algorithm>

std::unique_ptr<TextTap> TextTap::fromEnvironment()
{
    // An unset or empty variable means no tap at all.
    const QString path = qEnvironmentVariable("BRIKWERK_TEXT_TAP");
    if (path.isEmpty())
        return nullptr;
    return std::make_unique<TextTap>(path);
}

TextTap::TextTap(const QString &path) : file(path)
{
    // Unbuffered append sends each record out with its write call. If the file cannot be opened,
    // the tap only warns, and afterFrame still counts frames but writes nothing.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        qWarning("Cannot write the text tap %s", qPrintable(path));
}

void TextTap::keyPressed(const QKeyEvent &event)
{
    // A held key's repeats are no presses of the player's.
    if (!event.isAutoRepeat())
        ++presses;
}

QByteArray TextTap::fieldLine(const BlockView &blocks)
{
    // The field's width is capped at gridColumns, so every row has the same length.
    const int width = std::min(blocks.fieldsizeX(), gridColumns);
    QList<QByteArray> rows(gridRows, QByteArray(width, '.'));
    // value(0) gives null when there are no blocks, and then the line carries only the width.
    if (const GameBlock *ground = blocks.blocks().value(0)) {
        for (const GameBox *box : ground->boxes) {
            const int column = GameGrid::toColumn(width, ground->boxX(box));
            const int row = GameGrid::toRow(ground->boxY(box));
            // A box that maps outside the grid is left out rather than written out of bounds.
            if (column < 0 || column >= width || row < 0 || row >= gridRows)
                continue;
            const int colour = box->color;
            // Colours 0 to 9 become their digit and anything else becomes '#', so colour 12 writes
            // '#'.
            rows[row][column] = colour >= 0 && colour <= 9 ? char('0' + colour) : '#';
        }
    }
    // Trailing rows that are all '.' are dropped. With width 10 and one box of colour 3 in column
    // 0 of row 0, the line is "field 10 3.........".
    while (!rows.isEmpty() && rows.last().count('.') == width)
        rows.removeLast();
    QByteArray line = "field " + QByteArray::number(width);
    if (!rows.isEmpty())
        line += ' ' + rows.join('/');
    return line + '\n';
}

void TextTap::afterFrame(const QWidget &widget, const std::function<void(QPainter &)> &paintOverlay,
                         const BlockView &blocks, const Status &status)
{
    // Frames are counted even when nothing is written, so the frame numbers in the file can jump.
    ++frame;
    if (!file.isOpen())
        return;
    // The overlay once more, onto a device of the widget's size and
    // resolution that keeps only the texts, so that they wrap and measure as
    // on the widget.
    QByteArray record;
    TextCapture device(widget.size(), widget.logicalDpiX(), widget.logicalDpiY(),
                       [&record](const CapturedText &t) {
                           const QRect &r = t.rect;
                           QString text = t.text;
                           // Line breaks become spaces, so each captured text stays on one record
                           // line.
                           text.replace(QLatin1Char('\n'), QLatin1Char(' '));
                           record += QStringLiteral("text %1 %2 %3 %4 %5 %6\n")
                                         .arg(r.x())
                                         .arg(r.y())
                                         .arg(r.width())
                                         .arg(r.height())
                                         .arg(t.pen.name(), text)
                                         .toUtf8();
                       });
    {
        // The painter ends at the closing brace, so every captured text is in the record before
        // the field line follows.
        QPainter painter(&device);
        paintOverlay(painter);
    }
    record += fieldLine(blocks);
    for (int player = 0; player < 2; ++player) {
        const QPoint at = blocks.trackedPosition(player);
        // A position of (0, 0) counts as none and writes no tracked line.
        if (!at.isNull())
            record += "tracked " + QByteArray::number(player) + ' ' + QByteArray::number(at.x()) +
                      ' ' + QByteArray::number(at.y()) + '\n';
    }
    record +=
        "presses " + QByteArray::number(presses) + ' ' + QByteArray::number(status.dropped) + '\n';
    record += "screen";
    for (const GuiState state : status.screen)
        record += ' ' + QByteArray::number(int(state));
    record += '\n';
    if (status.keysLocked)
        record += "locked\n";
    if (status.error)
        record += "error\n";
    // The frame number is not part of the comparison, so an unchanged screen writes nothing.
    if (record == last)
        return;
    last = record;
    file.write("frame " + QByteArray::number(frame) + '\n' + record + "end\n");
}
