#ifndef BRIKWERK_MENUS_RESOLUTIONLIST_H
#define BRIKWERK_MENUS_RESOLUTIONLIST_H

#include <QMap>
#include <QSize>
#include <QSizeF>
#include <QString>

// The fullscreen resolutions the options offer: a map from keys "%1x%2"
// (width and height zero-filled to four digits, so that the keys sort by
// width, then height) to the sizes, and the key of the chosen one, which may
// name no entry at all. Stepping through the keys is FormValues::stepResolution.
namespace ResolutionList {

using Map = QMap<QString, QSizeF>;

// The key of a size: 800 x 600 is "0800x0600".
QString keyFor(int width, int height);
// Whether a display mode is offered: at least 640 x 480 at 32 bits per pixel.
bool qualifies(int width, int height, int bitsPerPixel);
// The key of the first entry (in key order) of exactly that size; previous
// when there is none.
QString matchingKey(const Map &resolutions, uint width, uint height, const QString &previous);
// The chosen entry as the options show it ("1024x768"); "0x0" when the key
// names no entry.
QString displayText(const Map &resolutions, const QString &key);
// The chosen entry's size in whole pixels; 0 x 0 (the desktop's size) when
// the key names no entry.
QSize chosenSize(const Map &resolutions, const QString &key);

} // namespace ResolutionList

#endif
