#ifndef BRIKWERK_MENUS_PALETTE_H
#define BRIKWERK_MENUS_PALETTE_H

#include <QColor>

// The overlay's colours. Equal values are kept as separate names because
// they serve separate uses and may drift apart.
namespace Palette {

// Clear colour of every frame and plain colour of the 3D field.
constexpr QColor clearGrey(127, 127, 127, 255);

// Full-screen darkening behind menus, credits and the intro; filled panels;
// the splitscreen divider.
constexpr QColor backgroundFill(0, 0, 0, 191);
// Behind the highscore table over a lobby or a game: nothing of the head-up
// display beneath shows through.
constexpr QColor tableBacking(0, 0, 0, 255);
// Server browser and player list panel.
constexpr QColor panelFill(64, 64, 64, 191);
// Options, host and join forms, password prompt, chat input.
constexpr QColor formFill(85, 85, 85, 191);
constexpr QColor playerListGreen(0, 191, 0, 255);
constexpr QColor playerListYellow(191, 191, 0, 255);

constexpr QColor introText(255, 255, 255, 255);
constexpr QColor versionText(255, 255, 255, 255);
constexpr QColor browserText(255, 255, 255, 191);
constexpr QColor bannerText(255, 255, 255, 191);
constexpr QColor popupText(255, 255, 255, 255);
constexpr QColor chatText(255, 255, 255, 191);
constexpr QColor fpsText(255, 255, 255, 191);

constexpr QColor title(170, 170, 170, 255);
// The current entry of every screen; credits headings.
constexpr QColor entryCurrent(255, 255, 255, 255);
constexpr QColor creditsHeading(255, 255, 255, 255);
// Entries that are not current; credits lines; empty highscore rows.
constexpr QColor entryNormal(85, 85, 85, 255);
constexpr QColor creditsLine(85, 85, 85, 255);
constexpr QColor emptyRow(85, 85, 85, 255);
// Disabled entries; dimmed titles, outlines and tables.
constexpr QColor disabled(45, 45, 45, 255);
constexpr QColor dimmed(45, 45, 45, 255);
// Panel outlines, the pause sign, score and time, tables, chat input, player list.
constexpr QColor outline(255, 255, 255, 255);
constexpr QColor pauseSign(255, 255, 255, 255);
constexpr QColor tableText(255, 255, 255, 255);

// An entry of the shared colour table (0-6) as a QColor; any other index
// gives the colourless box's black.
QColor sharedColor(int index);

} // namespace Palette

#endif
