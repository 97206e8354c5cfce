#ifndef BRIKWERK_MENUS_POINTSPOPUPS_H
#define BRIKWERK_MENUS_POINTSPOPUPS_H

#include <QList>
#include <QObject>
#include <QSize>

class OverlayStyle;
class QPainter;

// One points popup: the points of a merge that cleared rows, the lowest row
// it cleared, and when it was made (a reading of the game's monotonic clock
// in ms, so that its age never jumps at midnight or with the wall clock).
class GamePoints : public QObject
{
    Q_OBJECT

public:
    GamePoints(int points, int row, qint64 createdMs, QObject *parent = nullptr);

    int getPoints() const { return points; }
    int getRow() const { return row; }
    // Milliseconds since it was made.
    int getAge(qint64 nowMs) const;

private:
    int points;
    int row;
    qint64 created;
};

// The live popups of the head-up display: "+ 30" over the field, rising one
// row and fading out within 1.5 s. Each frame of the display draws them and
// deletes the expired ones; adding one also deletes the expired ones, so
// the list stays short when no frame is drawn for a while.
class PointsPopups
{
public:
    static constexpr int lifetimeMs = 1500;

    // The popups get owner as their Qt parent (the widget), and are deleted here.
    explicit PointsPopups(QObject *owner = nullptr);
    ~PointsPopups();
    PointsPopups(const PointsPopups &) = delete;
    PointsPopups &operator=(const PointsPopups &) = delete;

    void add(int points, int row, qint64 nowMs);
    // Draws the live popups for a field of fieldsizeX columns (twice, once
    // over each view, in splitscreen) and deletes those older than 1.5 s.
    void paint(QPainter &painter, QSize size, const OverlayStyle &style, int fieldsizeX,
               bool splitscreen, qint64 nowMs);
    void clear();

    const QList<GamePoints *> &popups() const { return pointsPopups; }

    // Where row 0 stands, in units of a 37th of the height, by player count.
    static double baseLine(int players);
    // The bottom edge of a popup's text for its row and age.
    static int bottomEdge(int height, int players, int row, int ageMs);

private:
    void dropExpired(qint64 nowMs);

    QObject *owner;
    QList<GamePoints *> pointsPopups;
};

#endif
