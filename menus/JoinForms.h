#ifndef BRIKWERK_MENUS_JOINFORMS_H
#define BRIKWERK_MENUS_JOINFORMS_H

#include "menus/Screen.h"

class OverlayPainter;
class QFontMetrics;

// The two small screens on the way to a server: join by address (state 6;
// 14 while the address is edited) and the password prompt (state 7; 15
// while the password is edited). Each has three entries: the field, then
// "Connect" and "Back" side by side, which Left and Right switch between.
//
// While the field is edited the buttons are greyed out and only the
// field's row takes the mouse.
class ThreeEntryForm : public MenuScreen
{
    Q_OBJECT

public:
    using MenuScreen::MenuScreen;

    bool keyPressed(int key) override;
    int entryCount() const override { return 3; }

    // The way here started in the splitscreen menu.
    bool splitscreenRoute() const;

signals:
    void menuMainJoin(bool splitscreen, const QString &address, bool saveAddress,
                      const QString &password);

protected:
    // "Connect" and "Back" on one line with their tops at y.
    void paintButtons(OverlayPainter &overlay, const QFontMetrics &metrics, int y, bool editing);

    // The hit rectangles were empty as this paint began.
    bool registering = false;
};

// Join by address: "IP-Address", "Connect", "Back".
class JoinForm : public ThreeEntryForm
{
    Q_OBJECT

public:
    using ThreeEntryForm::ThreeEntryForm;

    void paint(QPainter &painter, QSize size) override;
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

    // The line above the field says why the prompt is there.
    void paint(QPainter &painter, QSize size) override;
    void activate(int entry, bool backwards) override;

protected:
    bool escape() override;
};

#endif
