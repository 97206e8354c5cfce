#ifndef BRIKWERK_MENUS_ENTRYRECTS_H
#define BRIKWERK_MENUS_ENTRYRECTS_H

#include <QList>
#include <QPoint>
#include <QRect>

// The hit rectangles of the screen on top, each with the index of its entry.
// Kept in the order the screen registered them, so that where rectangles
// overlap the same entry wins on every run.
class EntryRects
{
public:
    struct Entry
    {
        QRect rect;
        int entry;
    };

    void add(const QRect &rect, int entry) { entries.append({rect, entry}); }
    void clear() { entries.clear(); }
    bool isEmpty() const { return entries.isEmpty(); }
    qsizetype size() const { return entries.size(); }
    const QList<Entry> &all() const { return entries; }

    // The entry of the first registered rectangle that contains point, or -1.
    int entryAt(const QPoint &point) const;
    // The rectangle registered for entry (the first one), or a null rectangle.
    QRect rectOf(int entry) const;

private:
    QList<Entry> entries;
};

#endif
