/*
 * Builds every menu screen over one frame and maps a top state to the single screen that draws and
 * handles it.
 */
#include "menus/MenuScreens.h"

// Members are built in declaration order, so intro and highscore are constructed before credits,
// mainMenu and gameMenu receive references to them; reordering the members in the header would
// pass those constructors unbuilt objects.
MenuScreens::MenuScreens(MenuFrame &frame)
    : intro(frame), highscore(frame), credits(frame, intro), mainMenu(frame, highscore, intro),
      splitscreenMenu(frame), multiplayerMenu(frame), gameMenu(frame, highscore), hostForm(frame),
      serverBrowser(frame), joinForm(frame), passwordPrompt(frame), options(frame)
{}

Screen *MenuScreens::screenFor(GuiState state)
{
    switch (state) {
    case GuiIntro:
        return &intro;
    case GuiMainMenu:
        return &mainMenu;
    case GuiSplitscreenMenu:
        return &splitscreenMenu;
    case GuiMultiplayerMenu:
        return &multiplayerMenu;
    case GuiGameMenu:
        return &gameMenu;
    case GuiHighscore:
        return &highscore;
    case GuiCredits:
        return &credits;
    case GuiHostMenu:
    case GuiHostName:
    case GuiHostPassword:
    case GuiHostPort:
        return &hostForm;
    case GuiServerlist:
        return &serverBrowser;
    case GuiJoinMenu:
    case GuiJoinAddress:
        return &joinForm;
    case GuiPasswordMenu:
    case GuiPassword:
        return &passwordPrompt;
    case GuiOptions:
    case GuiPlayerName1:
    case GuiPlayerName2:
        return &options;
    // States not listed, such as GuiLobby, GuiGame and GuiChat, give null.
    default:
        return nullptr;
    }
}
