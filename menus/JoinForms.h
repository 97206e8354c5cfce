#ifndef BRIKWERK_MENUS_JOINFORMS_H
#define BRIKWERK_MENUS_JOINFORMS_H

#include "menus/Screen.h"

// The two small screens on the way to a server: join by address (state 6;
// 14 while the address is edited) and the password prompt (state 7; 15
// while the password is edited). Each has three entries: the field, then
// "Connect" and "Back" side by side, which Left and Right switch between.
//
// Here are their keys and entries; their drawing (and with it the hit
// rectangles the mouse uses) comes with their screens.
class ThreeEntryForm : public MenuScreen
{
    Q_OBJECT

public:
    using MenuScreen::MenuScreen;

    void paint(QPainter &painter, QSize size) override;
    bool keyPressed(int key) override;
    int entryCount() const override { return 3; }

    // The way here started in the splitscreen menu.
    bool splitscreenRoute() const;

signals:
    void menuMainJoin(bool splitscreen, const QString &address, bool saveAddress,
                      const QString &password);
};

// Join by address: "IP-Address", "Connect", "Back".
class JoinForm : public ThreeEntryForm
{
    Q_OBJECT

public:
    using ThreeEntryForm::ThreeEntryForm;

    void activate(int entry, bool backwards) override;

protected:
    // As "Back": the address as it was when the form opened.
    bool escape() override;
};

// The password prompt that the Client puts up when a server asks for one:
// "Password", "Connect", "Back". The typed password is forgotten whenever
// the prompt is left.
class PasswordPrompt : public ThreeEntryForm
{
    Q_OBJECT

public:
    using ThreeEntryForm::ThreeEntryForm;

    void activate(int entry, bool backwards) override;

protected:
    bool escape() override;
};

#endif
