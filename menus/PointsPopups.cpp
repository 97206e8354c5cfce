/*
 * Keeps the head-up display's points popups as heap objects with the owner as their Qt parent.
 * Ages come from the millisecond clock readings the caller passes in. Both add and paint delete
 * popups older than lifetimeMs, so the list stays bounded. As a popup ages, its text rises by up
 * to a row's height from its row's base line and its alpha falls linearly to zero.
 */
#include "menus/PointsPopups.h"

#include "menus/Overlay.h"
#include "menus/Palette.h"
#include "model/GameConstants.h"

#include <QPainter>

#include <algorithm>
#include <limits>

GamePoints::GamePoints(int points, int row, qint64 createdMs, QObject *parent)
    : QObject(parent), points(points), row(row), created(createdMs)
{}

int GamePoints::getAge(qint64 nowMs) const
{
    // The clamp keeps the result inside int even for readings far apart, including a nowMs earlier
    // than created.
    const qint64 age = nowMs - created;
    return int(
        std::clamp<qint64>(age, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

PointsPopups::PointsPopups(QObject *owner) : owner(owner) {}

PointsPopups::~PointsPopups()
{
    // The popups are deleted here rather than left to the owner.
    clear();
}

void PointsPopups::add(int points, int row, qint64 nowMs)
{
    dropExpired(nowMs);
    pointsPopups.append(new GamePoints(points, row, nowMs, owner));
}

void PointsPopups::clear()
{
    qDeleteAll(pointsPopups);
    pointsPopups.clear();
}

void PointsPopups::dropExpired(qint64 nowMs)
{
    for (auto it = pointsPopups.begin(); it != pointsPopups.end();) {
        // A popup aged exactly lifetimeMs is kept for one more check.
        if ((*it)->getAge(nowMs) > lifetimeMs) {
            delete *it;
            it = pointsPopups.erase(it);
        } else {
            ++it;
        }
    }
}

double PointsPopups::baseLine(int players)
{
    switch (players) {
    case 4:
        return 32.25;
    case 3:
        return 31.5;
    case 2:
        return 30.75;
    default:
        return 30.0;
    }
}

int PointsPopups::bottomEdge(int height, int players, int row, int ageMs)
{
    const double unit = double(height) / 37.0;
    const double rise = double(ageMs) / double(lifetimeMs);
    // Each row and the full rise are 21/25 = 0.84 units. With height 740 (a unit of 20), four
    // players and row 0, the edge is at 645 at age 0 and at int(31.41 x 20) = 628 at 1500 ms.
    return int((baseLine(players) - 21.0 * (double(row) + rise) / 25.0) * unit);
}

void PointsPopups::paint(QPainter &painter, QSize size, const OverlayStyle &style, int fieldsizeX,
                         bool splitscreen, qint64 nowMs)
{
    if (pointsPopups.isEmpty())
        return;
    painter.setFont(style.fontTiny);
    const QFontMetrics metrics = painter.fontMetrics();
    OverlayPainter overlay(painter, size, style);
    // The number of players is the field's column count divided by the columns each player gets.
    const int players = fieldsizeX / columnsPerPlayer;
    const double width = double(size.width());
    // In splitscreen the first copy sits at a quarter of the width and the second at three
    // quarters.
    const double centre = splitscreen ? 0.25 * width : 0.5 * width;
    QColor colour = Palette::popupText;

    for (auto it = pointsPopups.begin(); it != pointsPopups.end();) {
        const GamePoints *popup = *it;
        const int age = popup->getAge(nowMs);
        if (age > lifetimeMs) {
            delete popup;
            it = pointsPopups.erase(it);
            continue;
        }
        // Alpha falls linearly: at age 750 it is 0.5, and at 1500 it is 0.
        colour.setAlphaF(float(std::clamp(1.0 - double(age) / lifetimeMs, 0.0, 1.0)));
        const int bottom = bottomEdge(size.height(), players, popup->getRow(), age);
        const QString text = QStringLiteral("+ ") + QString::number(popup->getPoints());
        // The text is anchored by its bottom (topAnchored false), at the edge bottomEdge computed.
        overlay.drawText(metrics, colour, text, int(centre), bottom, Qt::AlignCenter,
                         Qt::TextWordWrap, false, 0);
        if (splitscreen)
            overlay.drawText(metrics, colour, text, int(0.5 * width + centre), bottom,
                             Qt::AlignCenter, Qt::TextWordWrap, false, 0);
        ++it;
    }
}
