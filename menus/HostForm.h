#ifndef BRIKWERK_MENUS_HOSTFORM_H
#define BRIKWERK_MENUS_HOSTFORM_H

#include "client/GuiState.h"
#include "menus/Screen.h"

#include <QStringList>

// The host form (state 4; 11, 12 and 13 while a field is edited): the
// server's name, ranked, password switch and password, player places and
// port, then "Host" and "Back". Entries 0 to 7 in that order.
//
// The rows are drawn as labels on the left and values on the right, the
// password as asterisks; while a field is edited the other entries are
// greyed out and only the edited row takes the mouse.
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

    // The labels of entries 0 to 5, with their colons.
    static QStringList labels();
    // The row a top state edits (0, 3 or 5), -1 when none is edited.
    static int editedRow(GuiState top);

signals:
    void menuMainHost(const QString &name, int port, int maxPlayers, bool singleplayer,
                      bool splitscreen, bool stats, bool usePassword, const QString &password);

protected:
    // Leaves the form keeping the changed values (only "Back" undoes them).
    bool escape() override;
};

#endif
