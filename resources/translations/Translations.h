#ifndef BRIKWERK_RESOURCES_TRANSLATIONS_H
#define BRIKWERK_RESOURCES_TRANSLATIONS_H

#include <QDir>
#include <QString>

class QTranslator;

// The translation of both programs for a language: "brikwerk_" followed by
// the language's two letters. A file of that name in the directory (the
// working directory) comes first, so a player or admin can bring their own;
// otherwise the one compiled into the program (":/translations"). False when
// neither exists: the texts stay as the code has them.
bool loadTranslation(QTranslator &translator, const QString &language,
                     const QString &directory = QDir::currentPath());

// The two letters of the system's language (QLocale::system).
QString systemLanguage();

// What both programs load at start: the translation for the language, and
// where there is none, the English one (the language of the code's texts,
// whose file holds their plural forms: "1 Point", not "1 Point(s)").
bool loadProgramTranslation(QTranslator &translator, const QString &language = systemLanguage(),
                            const QString &directory = QDir::currentPath());

#endif
