#ifndef BRIKWERK_MENUS_HOSTFORM_H
#define BRIKWERK_MENUS_HOSTFORM_H

#include "menus/Screen.h"

// The host form (state 4; 11, 12 and 13 while a field is edited): the
// server's name, ranked, password switch and password, player places and
// port, then "Host" and "Back". Entries 0 to 7 in that order.
//
// Here are its keys and entries; the form's drawing (and with it the hit
// rectangles the mouse uses) comes with the form's screen.
class HostForm : public MenuScreen
{
    Q_OBJECT

public:
    using MenuScreen::MenuScreen;

    void paint(QPainter &painter, QSize size) override;
    // The menu keys (the password entry is passed over while the switch is
    // off); Left/A and Right/D step "Max. players" and toggle the switches.
    bool keyPressed(int key) override;
    void activate(int entry, bool backwards) override;
    int entryCount() const override { return 8; }
    bool isEntryEnabled(int entry) const override;

    // The form was opened from the splitscreen menu.
    bool splitscreenRoute() const;

signals:
    void menuMainHost(const QString &name, int port, int maxPlayers, bool singleplayer,
                      bool splitscreen, bool stats, bool usePassword, const QString &password);

protected:
    // Leaves the form keeping the changed values (only "Back" undoes them).
    bool escape() override;
};

#endif
