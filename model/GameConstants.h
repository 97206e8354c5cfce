#ifndef BRIKWERK_MODEL_GAMECONSTANTS_H
#define BRIKWERK_MODEL_GAMECONSTANTS_H

#include <QString>

// Names and files shared by the game client and the dedicated server.
extern const QString applicationName;
// Exactly two words: the server-information parser rejoins two fields with one space.
extern const QString applicationVersion;
extern const QString authorName;
extern const QString authorDomain;
extern const QString highscoreFile;
extern const QString settingsFile;
extern const QString masterserverFile;
extern const QString serverFile;

// One colour as plain components, so the shared core needs no QtGui; the
// client builds its QColors from these.
struct GameColor
{
    int red;
    int green;
    int blue;
    int alpha;
};

constexpr int colorCount = 7;
// Indices 0-5 are player colours; 6 is the colour of a box made without one.
constexpr int playerColorCount = 6;
constexpr int defaultBoxColor = 6;
// A player's colour index when the server is to pick one.
constexpr int automaticColor = -1;

extern const GameColor colorTable[colorCount];

// Field geometry. Positions are in units, fiftieths of a cell.
constexpr int unitsPerCell = 50;
constexpr int columnsPerPlayer = 12;
constexpr int maxPlayers = 4;
constexpr int maxFieldsizeX = columnsPerPlayer * maxPlayers;
// Rows 0 .. fieldRows - 1 are the playing field; the rows above hold entering blocks.
constexpr int fieldRows = 25;
constexpr int blockEntryRow = 37;
constexpr int blockLowestEntryRow = 26;
// The occupancy grid covers every cell a block can occupy.
constexpr int gridColumns = maxFieldsizeX;
constexpr int gridRows = 41;
constexpr int boxesPerBlock = 4;
constexpr int rotationCount = 4;
constexpr int blockKindCount = 7;
// Next blocks are parked at x = y = parkedBlockStep * (slot + 1); a block with
// x or y at or below this value is off the field.
constexpr int parkedBlockStep = -500;

// Built-in default of the phrase appended before the SHA-1 of the statistics
// upload's check code and of the highscore line's check field. A setting
// overrides it; the statistics service must know the same phrase.
extern const QString defaultScorePhrase;

#endif
