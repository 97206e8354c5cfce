#ifndef BRIKWERK_MENUS_MENUSCREENS_H
#define BRIKWERK_MENUS_MENUSCREENS_H

#include "client/GuiState.h"
#include "menus/CreditsScreen.h"
#include "menus/HighscoreScreen.h"
#include "menus/HostForm.h"
#include "menus/IntroSequence.h"
#include "menus/JoinForms.h"
#include "menus/MainMenus.h"
#include "menus/OptionsScreen.h"
#include "menus/ServerBrowser.h"

// The screens of the menus over one frame, in the order they depend on each
// other. The widget holds one and routes drawing and input by the top state.
class MenuScreens
{
public:
    explicit MenuScreens(MenuFrame &frame);

    // The screen shown for a top state, or null when none of these draws it.
    // A form is also the screen of its editing states (the host form of 11
    // to 13, the join form of 14, the prompt of 15, the options of 16 and 17).
    Screen *screenFor(GuiState state);

    IntroSequence intro;
    HighscoreScreen highscore;
    CreditsScreen credits;
    MainMenu mainMenu;
    SplitscreenMenu splitscreenMenu;
    MultiplayerMenu multiplayerMenu;
    GameMenu gameMenu;
    HostForm hostForm;
    ServerBrowser serverBrowser;
    JoinForm joinForm;
    PasswordPrompt passwordPrompt;
    OptionsScreen options;
};

#endif
