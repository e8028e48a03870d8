/*
 * Picks the interface language by comparing the system locale's language part with the translation
 * files built into the resources, falling back to English.
 */
#include "global/language.h"

#include <QDir>
#include <QLocale>

QString languageForLocale(const QString& locale_name, const QStringList& translation_files)
{
    // "fr_FR" gives "fr"; a name without an underscore, such as "C", gives an empty code and so
    // "en".
    const int last_underscore = locale_name.lastIndexOf(QLatin1Char('_'));
    const QString code = last_underscore < 0 ? QString() : locale_name.left(last_underscore);
    if (code.isEmpty())
        return QStringLiteral("en");
    for (const QString& file : translation_files) {
        QString available = file.left(file.lastIndexOf(QLatin1Char('.')));
        // Cuts through the first underscore: "traduction_fr" leaves "fr".
        available.remove(0, available.indexOf(QLatin1Char('_')) + 1);
        if (available == code)
            return code;
    }
    return QStringLiteral("en");
}

QString buildLanguage()
{
    const QStringList files = QDir(QStringLiteral(":/lang"))
                                  .entryList({QStringLiteral("traduction_*.qm")}, QDir::Files, QDir::NoSort);
    return languageForLocale(QLocale::system().name(), files);
}
