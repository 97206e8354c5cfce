#ifndef BRIKWERK_MENUS_MENUSCREENS_H
#define BRIKWERK_MENUS_MENUSCREENS_H

#include "client/GuiState.h"
#include "menus/CreditsScreen.h"
#include "menus/HighscoreScreen.h"
#include "menus/IntroSequence.h"
#include "menus/MainMenus.h"

// The screens of the menus over one frame, in the order they depend on each
// other. The widget holds one and routes drawing and input by the top state.
class MenuScreens
{
public:
    explicit MenuScreens(MenuFrame &frame);

    // The screen shown for a top state, or null when none of these draws it.
    Screen *screenFor(GuiState state);

    IntroSequence intro;
    HighscoreScreen highscore;
    CreditsScreen credits;
    MainMenu mainMenu;
    SplitscreenMenu splitscreenMenu;
    MultiplayerMenu multiplayerMenu;
    GameMenu gameMenu;
};

#endif
