#ifndef BRIKWERK_MENUS_OPTIONSSCREEN_H
#define BRIKWERK_MENUS_OPTIONSSCREEN_H

#include "menus/FormValues.h"
#include "menus/Screen.h"

#include <QStringList>

// The options screen (state 10; 16 and 17 while a player name is edited).
// Entries: 0, 1 the player names, 2 invert controls, 3 next-block preview,
// 4 target marker, 5 one colour for all blocks, 6 resolution, 7 visual
// quality, 8 vertical sync, 9 sounds, 10 ranked local games (only over the
// main menu), 11 "Save", 12 "Back". Changes take effect at once; "Save"
// hands them to the Client, "Back" and Escape put the snapshot back.
//
// Drawn as labels on the left and values on the right, "Save" and "Back" on
// the last line; while a name is edited the other entries are greyed out,
// and under the chat input every entry is.
class OptionsScreen : public MenuScreen
{
    Q_OBJECT

public:
    using MenuScreen::MenuScreen;

    void paint(QPainter &painter, QSize size) override;
    // The menu keys; Left/A and Right/D step or toggle the value of the
    // current entry and switch between "Save" and "Back".
    bool keyPressed(int key) override;
    void activate(int entry, bool backwards) override;
    int entryCount() const override { return 13; }
    bool isEntryEnabled(int entry) const override;

    // The labels of entries 0 to 10, with their colons, and the values they show.
    static QStringList labels();
    static QStringList values(const OptionValues &options,
                              const QMap<QString, QSizeF> &resolutions);

signals:
    void setOptions(const QString &name1, const QString &name2, bool invertControls,
                    int showPreview, bool showPointers, bool showFPS, bool ignoreColors,
                    uint resWidth, uint resHeight, int quality, bool enableVSync, bool playSounds,
                    bool enableStatsSP, bool showIntro);
    void setResolution(uint width, uint height);

protected:
    bool escape() override;

private:
    void save();
};

#endif
