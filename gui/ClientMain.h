#ifndef BRIKWERK_GUI_CLIENTMAIN_H
#define BRIKWERK_GUI_CLIENTMAIN_H

// The game program: the application, the translation, the Client and the
// main window, then the event loop; its result is the exit code.
int clientMain(int argc, char *argv[]);

// The GL surface every widget of the program gets: a compatibility profile
// (the scene uses fixed-function GL) with multisampling. Set before the
// application object exists.
void setClientSurfaceFormat();

#endif
