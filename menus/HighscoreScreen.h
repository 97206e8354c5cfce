#ifndef BRIKWERK_MENUS_HIGHSCORESCREEN_H
#define BRIKWERK_MENUS_HIGHSCORESCREEN_H

#include "menus/HighscoreTable.h"
#include "menus/Screen.h"

// The highscore table (state 9): the ten best entries for one player count
// per page, pages 1-4. Entries: 0 "Back", 1 the previous page, 2 the next.
class HighscoreScreen : public MenuScreen
{
    Q_OBJECT

public:
    explicit HighscoreScreen(MenuFrame &frame, QObject *parent = nullptr);

    // Reads the highscore file of the working directory again.
    void loadHighscore();
    // Shows the page for a player count; kept within 1-4.
    void setPage(int page);
    int page() const { return highscorePage; }
    HighscoreTable &table() { return tables; }

    // Dimmed (and still registering) when the chat input lies over it.
    void paint(QPainter &painter, QSize size) override;
    // The menu keys, and Left/A and Right/D for the pages.
    bool keyPressed(int key) override;
    void activate(int entry, bool backwards) override;
    int entryCount() const override { return 3; }

    static QString pageLabel(int page);
    static int previousPage(int page);
    static int nextPage(int page);

protected:
    bool escape() override;

private:
    void turnPage(int page);

    HighscoreTable tables;
    int highscorePage = 1;
};

#endif
