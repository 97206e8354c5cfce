/*
 * Looks up hit rectangles by point or by entry with a linear scan in registration order, the first
 * match winning.
 */
#include "menus/EntryRects.h"

int EntryRects::entryAt(const QPoint &point) const
{
    for (const Entry &e : entries) {
        if (e.rect.contains(point))
            return e.entry;
    }
    return -1;
}

QRect EntryRects::rectOf(int entry) const
{
    for (const Entry &e : entries) {
        if (e.entry == entry)
            return e.rect;
    }
    return QRect();
}
