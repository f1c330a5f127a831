/*
 * Chooses the language and swaps the application's translators for it, the framework's and Qt's.
 * It runs once at startup without a language and can be called again: the earlier pair is removed
 * first, and a new translator is kept only if its file loads.
 */
#include "Translations.h"

#include "InstalledFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

namespace {

struct TInstalled {
    // Qt does not take ownership of an installed translator, so these pointers must keep both
    // alive while in use.
    std::unique_ptr<QTranslator> own;
    std::unique_ptr<QTranslator> qt;
    QLocale locale = QLocale(QLocale::Spanish, QLocale::system().territory());
};

TInstalled &Installed()
{
    static TInstalled *installed = new TInstalled; // lives as long as the application's translators
    return *installed;
}

void Remove(std::unique_ptr<QTranslator> &translator)
{
    if (translator) {
        QCoreApplication::removeTranslator(translator.get());
        translator.reset();
    }
}

// The startup hook takes a function without arguments or result, hence this wrapper.
void InstallAtStartup() { InstallTranslators(); }

} // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallAtStartup)

bool InstallTranslators(const QString &language)
{
    QString wanted = language.trimmed().toLower();
    if (wanted.isEmpty())
        wanted = qEnvironmentVariable("BROVAN_LANGUAGE").trimmed().toLower();
    if (wanted.isEmpty())
        wanted = QStringLiteral("es");

    TInstalled &installed = Installed();
    Remove(installed.own);
    Remove(installed.qt);
    const QLocale locale(wanted);
    // A name Qt does not know gives the C locale, replaced by English. Otherwise the system's
    // territory is added: "es" on a system set for Mexico formats as es_MX.
    installed.locale = locale.language() == QLocale::C ? QLocale(QLocale::English)
                                                       : QLocale(locale.language(), QLocale::system().territory());
    // The earlier translators are already gone here, so the source texts show.
    if (wanted == u"en")
        return true;

    // An installed translations folder comes first: a language can be added there as one file.
    auto own = std::make_unique<QTranslator>();
    const QString data = InstalledFolders::Data();
    // Without a data folder, or when nothing loads from it, the embedded file is tried.
    const bool found = (!data.isEmpty() && own->load(QStringLiteral("brovan_%1").arg(wanted),
                                                     QDir(data).filePath(QStringLiteral("translations")))) ||
                       own->load(QStringLiteral(":/brovan/i18n/brovan_%1.qm").arg(wanted));
    if (found) {
        QCoreApplication::installTranslator(own.get());
        installed.own = std::move(own);
    }
    // Qt's own buttons and dialogs (file dialog, print dialog, message box buttons).
    auto qt = std::make_unique<QTranslator>();
    // Failing to find Qt's file does not change the result, which tells of the framework's texts
    // only.
    if (qt->load(QStringLiteral("qtbase_%1").arg(wanted), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(qt.get());
        installed.qt = std::move(qt);
    }
    return found;
}

QLocale TranslationLocale() { return Installed().locale; }
