#pragma once

#include "BrovanHostGlobal.h"

#include <QLocale>
#include <QString>

// The language of every text the framework, the application server and Qt itself show. The
// framework's texts are written in English (some still in Spanish) and translated through Qt's
// translation system; Spanish is loaded by default, another language is one more file
// translations/brovan_<language>.ts beside Qt's own qtbase_<language>.qm. The compiled files are
// embedded in the library and installed in the data folder's translations/ (/usr/share/brovan),
// which is read first: a language can be added to an installation as one brovan_<language>.qm.
//
// InstallTranslators runs by itself when the process's QCoreApplication is constructed (or at
// once, when this library is loaded into a process whose application object exists already), so
// every host that loads a module, and the application server's own process, speak the same
// language. The language is the one given, else the environment variable BROVAN_LANGUAGE, else
// "es"; "en" installs no translator (the source texts). Installing again replaces the earlier
// translators. False when the framework has no translation for the language.
BROVANHOST_EXPORT bool InstallTranslators(const QString &language = QString());

// The language installed last (as a locale), for what Qt formats by locale rather than by
// translation: the calendar's month and day names.
BROVANHOST_EXPORT QLocale TranslationLocale();
