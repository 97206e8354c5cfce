#ifndef BRIKWERK_GUI_CLIENTMAIN_H
#define BRIKWERK_GUI_CLIENTMAIN_H

// The game program: the application, the translation, the Client and the
// main window, then the event loop; its result is the exit code.
int clientMain(int argc, char *argv[]);

// The GL surface every widget of the program gets: a compatibility profile
// (the scene uses fixed-function GL) with a depth buffer and the samples per
// pixel given (scene/SurfaceSamples chooses them). Set before the
// application object exists and again, with the renderer's choice, before
// the first window.
void setClientSurfaceFormat(int samples);

#endif
