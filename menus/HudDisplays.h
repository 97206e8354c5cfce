#ifndef BRIKWERK_MENUS_HUDDISPLAYS_H
#define BRIKWERK_MENUS_HUDDISPLAYS_H

#include <QRect>
#include <QSize>
#include <QString>

class OverlayStyle;
class QPainter;

// The small displays of the head-up display: the frame rate centred at the
// top, and at the right edge the score box above the play-time box.
class HudDisplays
{
public:
    explicit HudDisplays(const OverlayStyle &style);

    // "60 FPS", its top 5 px below the widget's.
    void paintFps(QPainter &painter, QSize size, int fps) const;
    // The score box with its top at y.
    void paintScore(QPainter &painter, QSize size, int y, int score) const;
    // The play-time box with its top at y: finalText when the server sent
    // one, else the time played as hh:mm:ss, its hours counting on past 23.
    void paintTime(QPainter &painter, QSize size, int y, qint64 playedMs,
                   const QString &finalText) const;

    // The box of the score or time display whose top is y.
    QRect boxRect(QSize size, int y) const;
    static QString timeText(qint64 playedMs, const QString &finalText);

private:
    void paintBox(QPainter &painter, QSize size, int y, const QString &label,
                  const QString &value) const;

    const OverlayStyle &style;
};

#endif
