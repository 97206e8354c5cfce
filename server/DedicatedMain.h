#pragma once

// The dedicated server program: settings, one Server, the event loop.
// Returns the process exit code.
int dedicatedMain(int argc, char **argv);
