#ifndef BRIKWERK_MENUS_MAINMENUS_H
#define BRIKWERK_MENUS_MAINMENUS_H

#include "menus/Screen.h"

#include <QStringList>

class HighscoreScreen;
class IntroSequence;

// The main menu (state 1): six entries in the middle and "About" in the
// bottom-right corner (entry 6).
class MainMenu : public MenuScreen
{
    Q_OBJECT

public:
    MainMenu(MenuFrame &frame, HighscoreScreen &highscore, IntroSequence &video,
             QObject *parent = nullptr);

    void paint(QPainter &painter, QSize size) override;
    void activate(int entry, bool backwards) override;
    int entryCount() const override { return 7; }

    static QStringList entries();

signals:
    void menuMainHost(const QString &name, int port, int maxPlayers, bool singleplayer,
                      bool splitscreen, bool stats, bool usePassword, const QString &password);
    void menuMainClose();

private:
    HighscoreScreen &highscore;
    IntroSequence &video;
};

// The splitscreen menu (state 2): a local game for two, or the network
// screens on the splitscreen route.
class SplitscreenMenu : public MenuScreen
{
    Q_OBJECT

public:
    using MenuScreen::MenuScreen;

    void paint(QPainter &painter, QSize size) override;
    void activate(int entry, bool backwards) override;
    int entryCount() const override { return 5; }

    static QStringList entries();

signals:
    void menuMainHost(const QString &name, int port, int maxPlayers, bool singleplayer,
                      bool splitscreen, bool stats, bool usePassword, const QString &password);
    void getServerlist();

protected:
    bool escape() override;
};

// The multiplayer menu (state 3): host, the server browser, join by address.
class MultiplayerMenu : public MenuScreen
{
    Q_OBJECT

public:
    using MenuScreen::MenuScreen;

    void paint(QPainter &painter, QSize size) override;
    void activate(int entry, bool backwards) override;
    int entryCount() const override { return 4; }

    static QStringList entries();

signals:
    void getServerlist();

protected:
    bool escape() override;
};

// The in-game menu (state 8) over the lobby or the game. "Restart game" is
// only for the host of a running game.
class GameMenu : public MenuScreen
{
    Q_OBJECT

public:
    GameMenu(MenuFrame &frame, HighscoreScreen &highscore, QObject *parent = nullptr);

    // Also painted, dimmed, under the chat input.
    void paint(QPainter &painter, QSize size) override;
    void activate(int entry, bool backwards) override;
    int entryCount() const override { return 6; }
    bool isEntryEnabled(int entry) const override;

    static QStringList entries();

signals:
    void setMenuOpen(bool open);
    void menuGameRestart();
    void menuGameDisconnect();
    void menuGameClose();

protected:
    bool escape() override;

private:
    bool canRestart() const;

    HighscoreScreen &highscore;
};

#endif
