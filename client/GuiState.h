#ifndef BRIKWERK_CLIENT_GUISTATE_H
#define BRIKWERK_CLIENT_GUISTATE_H

#include <QMetaType>

// What the game client shows. The values travel as numbers in the Client's
// signals; the GUI keeps them on its state stack (first element the base,
// last the top).
enum GuiState : int
{
    GuiIntro = 0,
    GuiMainMenu = 1,
    GuiSplitscreenMenu = 2,
    GuiMultiplayerMenu = 3,
    GuiHostMenu = 4,
    GuiServerlist = 5,
    GuiJoinMenu = 6,
    GuiPasswordMenu = 7,
    GuiGameMenu = 8,
    GuiHighscore = 9,
    GuiOptions = 10,
    GuiHostName = 11,
    GuiHostPassword = 12,
    GuiHostPort = 13,
    GuiJoinAddress = 14,
    GuiPassword = 15,
    GuiPlayerName1 = 16,
    GuiPlayerName2 = 17,
    GuiChat = 18,
    GuiLobby = 19,
    GuiGame = 20,
    GuiCredits = 21,
    GuiMessage = 22,
    // Only for setBaseState and setTopState: keep the state, change the message.
    GuiUnchanged = 23,
};
Q_DECLARE_METATYPE(GuiState)

#endif
