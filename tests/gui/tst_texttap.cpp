// The text tap's record: a frame is written when anything it records
// changed, the presses among it (a held key's repeats are none), the screen
// (the GUI states), and the lines for locked keys and an error shown.

#include "gui/TextTap.h"
#include "scene/BlockView.h"

#include <QKeyEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

class TestTextTap : public QObject
{
    Q_OBJECT

private slots:
    void recordsPressesLocksAndErrors()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("tap.txt"));
        TextTap tap(path);
        QWidget widget;
        widget.resize(320, 240);
        const BlockView blocks;
        auto paint = [](QPainter &painter) {
            painter.drawText(QRect(10, 10, 200, 20), 0, QStringLiteral("Lobby"));
        };
        using Status = TextTap::Status;
        const QList<GuiState> lobby{GuiLobby};
        const QList<GuiState> menu{GuiLobby, GuiGameMenu};

        tap.afterFrame(widget, paint, blocks, Status{0, true, false, lobby});
        // Nothing changed: no record.
        tap.afterFrame(widget, paint, blocks, Status{0, true, false, lobby});
        // A press, and a repeat of it that is none; dropped while locked.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_R, Qt::NoModifier);
        tap.keyPressed(press);
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_R, Qt::NoModifier, QString(), true);
        tap.keyPressed(repeat);
        tap.afterFrame(widget, paint, blocks, Status{1, true, false, lobby});
        // Only the lock ends.
        tap.afterFrame(widget, paint, blocks, Status{1, false, false, lobby});
        // Only the screen changes (the same texts on another screen).
        tap.afterFrame(widget, paint, blocks, Status{1, false, false, menu});
        // A click, and an error shown.
        tap.buttonPressed();
        tap.afterFrame(widget, paint, blocks, Status{1, false, true, menu});

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QList<QByteArray> records = file.readAll().split('\n');
        QList<QList<QByteArray>> frames;
        for (const QByteArray &line : records) {
            if (line.startsWith("frame "))
                frames.append(QList<QByteArray>());
            else if (!frames.isEmpty() && !line.isEmpty() && line != "end" &&
                     !line.startsWith("text ") && !line.startsWith("field "))
                frames.last().append(line);
        }
        const QList<QList<QByteArray>> expected = {
            {"presses 0 0", "screen 19", "locked"},
            {"presses 1 1", "screen 19", "locked"},
            {"presses 1 1", "screen 19"},
            {"presses 1 1", "screen 19 8"},
            {"presses 2 1", "screen 19 8", "error"},
        };
        QCOMPARE(frames, expected);
    }
};

QTEST_MAIN(TestTextTap)
#include "tst_texttap.moc"
