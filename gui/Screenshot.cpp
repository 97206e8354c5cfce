/*
 * Saves an image as the first free numbered PNG under a screenshots folder, creating the folder
 * when it is missing.
 */
#include "gui/Screenshot.h"

#include <QDir>
#include <QFile>
#include <QImage>

QString saveScreenshot(const QImage &image, const QDir &directory)
{
    const QString folder = QStringLiteral("screenshots");
    if (!directory.exists(folder) && !directory.mkpath(folder))
        return QString();
    for (int n = 0; n < 100000; ++n) {
        const QString path = directory.filePath(
            QStringLiteral("%1/sc_%2.png").arg(folder).arg(n, 5, 10, QLatin1Char('0')));
        if (QFile::exists(path))
            continue;
        // NewOnly fails when the name was taken meanwhile: try the next one.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (QFile::exists(path))
                continue;
            return QString(); // the folder takes no files
        }
        if (image.save(&file, "PNG"))
            return path;
        // A failed save would leave an empty or partial file holding the number; it is deleted.
        file.remove();
        return QString();
    }
    return QString();
}
