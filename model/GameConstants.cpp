/*
 * Defines the shared names, file names, colour table and score phrase that the header declares.
 */
#include "model/GameConstants.h"

const QString applicationName = QStringLiteral("Brikwerk");
const QString applicationVersion = QStringLiteral("Beta 0.92");
const QString authorName = QStringLiteral("Brikwerk Team");
const QString authorDomain = QStringLiteral("brikwerk.invalid");
const QString highscoreFile = QStringLiteral("highscore.dat");
const QString settingsFile = QStringLiteral("settings.ini");
const QString masterserverFile = QStringLiteral("masterserver.ini");
const QString serverFile = QStringLiteral("server.ini");

// Entries follow the colour indices, so the entry at defaultBoxColor, index 6, is the black one.
const GameColor colorTable[colorCount] = {
    {255, 0, 0, 255},   // red
    {51, 51, 255, 255}, // blue, deliberately lighter than pure blue
    {0, 255, 0, 255},   // green
    {255, 255, 0, 255}, // yellow
    {255, 0, 255, 255}, // magenta
    {0, 255, 255, 255}, // cyan
    {0, 0, 0, 255},     // black
};

const QString defaultScorePhrase = QStringLiteral("Bricks fall, players rise.");
