#ifndef BRIKWERK_MENUS_SERVERBROWSER_H
#define BRIKWERK_MENUS_SERVERBROWSER_H

#include "menus/FormValues.h"
#include "menus/Screen.h"

class QFontMetrics;

// The server browser (state 5). Entries: 0-3 the filter values (ranked,
// password, version, players), 4 "Update", 5 "Back", 6 the previous and 7
// the next page, 9-12 the column headers (8 is not used), 13 on the
// same-version rows of the page.
//
// Drawn from the frame's server list model: a panel with the pager, ten
// rows of the page, the column headers, the filter panel, a turning busy
// sign while the list is awaited, a status line, and "Update" and "Back".
// Rows of another version are shown grey and take no entry.
class ServerBrowser : public MenuScreen
{
    Q_OBJECT

public:
    static constexpr int firstRow = 13;
    static constexpr int pageSize = 10;

    using MenuScreen::MenuScreen;

    void paint(QPainter &painter, QSize size) override;
    bool keyPressed(int key) override;
    void activate(int entry, bool backwards) override;
    int entryCount() const override;

    // Down and Up from an entry, with rows row entries on the page: the
    // page links are passed over where there is no such page, the headers
    // while the server list is still being probed (masterResult not 3).
    static int nextEntry(int entry, int rows, const ServerBrowserValues &model);
    static int previousEntry(int entry, int rows, const ServerBrowserValues &model);
    // An entry the page does not offer (a row past the last one after the
    // page changed, a link to a page that is not there) moves to the nearest
    // one the keys would reach going up; entries the page offers stay.
    static int clampEntry(int entry, int rows, const ServerBrowserValues &model);
    // A filter's next value: ranked and password -1, 0, 1; version -1, 1;
    // players -1, 0, 1, 2; backwards the other way round.
    static int stepFilter(int filter, int value, bool backwards);
    // The text of a filter's value ("All", "Yes", "Same", "Not full", ...).
    static QString filterText(int filter, int value);
    // A text a server sent, as a row shows it: characters that do not print
    // replaced, and cut to width pixels with an ellipsis.
    static QString cellText(const QString &text, const QFontMetrics &metrics, int width);

signals:
    void getServerlist();
    void menuMainJoin(bool splitscreen, const QString &address, bool saveAddress,
                      const QString &password);

protected:
    bool escape() override;

private:
    void turnPage(int step);
    bool splitscreenRoute() const;
    // The turning block in a ring, centred at (cx, cy).
    void paintBusySign(QPainter &painter, double cx, double cy);
};

#endif
