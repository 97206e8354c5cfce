/*
 * Helpers for the resolution map. Zero-filled keys make string order match numeric order, and
 * looking up an unknown key falls back to a 0 x 0 size.
 */
#include "menus/ResolutionList.h"

namespace ResolutionList {

QString keyFor(int width, int height)
{
    // For example, 640 x 480 gives "0640x0480", which sorts before "1024x0768".
    return QStringLiteral("%1x%2")
        .arg(width, 4, 10, QLatin1Char('0'))
        .arg(height, 4, 10, QLatin1Char('0'));
}

bool qualifies(int width, int height, int bitsPerPixel)
{
    return width >= 640 && height >= 480 && bitsPerPixel == 32;
}

QString matchingKey(const Map &resolutions, uint width, uint height, const QString &previous)
{
    for (auto it = resolutions.cbegin(); it != resolutions.cend(); ++it) {
        // The comparison is exact, so only an entry of exactly that size matches.
        if (it.value().width() == double(width) && it.value().height() == double(height))
            return it.key();
    }
    return previous;
}

QString displayText(const Map &resolutions, const QString &key)
{
    const QSizeF size = resolutions.value(key, QSizeF(0, 0));
    // Format 'g' with six significant digits prints whole numbers without a decimal point, giving
    // "1024x768".
    return QString::number(size.width(), 'g', 6) + QLatin1Char('x') +
           QString::number(size.height(), 'g', 6);
}

QSize chosenSize(const Map &resolutions, const QString &key)
{
    const QSizeF size = resolutions.value(key, QSizeF(0, 0));
    return QSize(int(size.width()), int(size.height()));
}

} // namespace ResolutionList
