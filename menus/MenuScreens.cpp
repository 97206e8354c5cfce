#include "menus/MenuScreens.h"

MenuScreens::MenuScreens(MenuFrame &frame)
    : intro(frame), highscore(frame), credits(frame, intro), mainMenu(frame, highscore, intro),
      splitscreenMenu(frame), multiplayerMenu(frame), gameMenu(frame, highscore)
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
    default:
        return nullptr;
    }
}
