/*
 * Loads translation files, falling back from the directory to the compiled resources and from the
 * language to English.
 */
#include "resources/translations/Translations.h"

#include <QLocale>
#include <QTranslator>

bool loadTranslation(QTranslator &translator, const QString &language, const QString &directory)
{
    // For example, "de" gives the name "brikwerk_de".
    const QString name = QStringLiteral("brikwerk_") + language;
    return translator.load(name, directory) ||
           translator.load(name, QStringLiteral(":/translations"));
}

QString systemLanguage()
{
    // For example, a locale name "de_DE" gives "de".
    return QLocale::system().name().left(2);
}

bool loadProgramTranslation(QTranslator &translator, const QString &language,
                            const QString &directory)
{
    const QString english = QStringLiteral("en");
    // English is not tried a second time when it was the language asked for.
    return loadTranslation(translator, language, directory) ||
           (language != english && loadTranslation(translator, english, directory));
}
