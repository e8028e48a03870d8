#pragma once

#include <QString>
#include <QStringList>

// The default user-interface language: the system locale's language when a
// translation for it is built in, else "en".
QString buildLanguage();

// The rule behind buildLanguage(), on a given locale name (e.g. "fr_FR") and
// the names of the translation files found (e.g. "traduction_fr.qm").
QString languageForLocale(const QString& locale_name, const QStringList& translation_files);
