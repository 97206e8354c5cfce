#ifndef BRIKWERK_GUI_SCREENSHOT_H
#define BRIKWERK_GUI_SCREENSHOT_H

#include <QString>

class QDir;
class QImage;

// Screenshots go to "screenshots/sc_NNNNN.png" under a directory (the
// working directory for the game), numbered from 00000 on. An existing file
// is never overwritten, not even one that appears between the look and the
// write: the first free number wins. Returns the path written, or an empty
// string when nothing was saved (all 100000 names taken, or no writable
// folder); a failed screenshot is not reported to the player.
QString saveScreenshot(const QImage &image, const QDir &directory);

#endif
