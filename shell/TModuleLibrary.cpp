/*
 * Loads a shared library at run time, looks up three functions in it and calls them for the host.
 * Open must succeed before Load, which calls through a pointer that Open resolved; Unload and
 * Resize do nothing until a Load has been started. One flag records that start, and the destructor
 * relies on it to release the module's objects before it lets go of the library.
 */
#include "TModuleLibrary.h"

#include <QCoreApplication>
#include <QFileInfo>

TModuleLibrary::TModuleLibrary(const QString &file) : m_library(QFileInfo(file).absoluteFilePath()) {}

TModuleLibrary::~TModuleLibrary()
{
    Unload();
    if (m_library.isLoaded())
        m_library.unload();
}

bool TModuleLibrary::Open()
{
    const QFileInfo file(m_library.fileName());
    if (!file.isFile()) {
        m_error = QCoreApplication::translate("brovan", "there is no module %1").arg(file.filePath());
        return false;
    }
    if (!m_library.load()) {
        // The loader's own text repeats the file name; the reason after it is what tells.
        QString reason = m_library.errorString();
        // The last ": " counts: "(x.so: no such file)" leaves "no such file", the closing bracket
        // being removed as well.
        const qsizetype colon = reason.lastIndexOf(QLatin1String(": "));
        if (colon >= 0)
            reason = reason.mid(colon + 2).remove(u')');
        m_error = QCoreApplication::translate("brovan", "%1 could not be loaded: %2").arg(file.filePath(), reason);
        return false;
    }
    m_load = reinterpret_cast<LoadFn>(m_library.resolve("KOpLoadDllW"));
    m_unload = reinterpret_cast<UnloadFn>(m_library.resolve("KOpUnLoadDll"));
    m_resize = reinterpret_cast<ResizeFn>(m_library.resolve("CambiarTamano"));
    if (!m_load || !m_unload || !m_resize) {
        m_error = QCoreApplication::translate("brovan", "%1 is not a BrovaN module").arg(m_library.fileName());
        return false;
    }
    return true;
}

QWidget *TModuleLibrary::Load(const Session &s)
{
    // The pointers lead into the strings of s, so they are valid only while those live unchanged.
    auto text = [](const QString &value) { return reinterpret_cast<const char16_t *>(value.utf16()); };
    m_loaded = true; // a failed load still leaves objects for the unload
    const quintptr handle = m_load(nullptr, text(s.protocol), text(s.alias), text(s.server), text(s.user),
                                   text(s.password), text(s.company), text(s.parameters), text(s.versionAndDate));
    // Null when no widget of this process has that window id; the caller has to check.
    return QWidget::find(WId(handle));
}

void TModuleLibrary::Unload()
{
    if (m_loaded && m_unload)
        m_unload();
    // Makes a repeated call do nothing, as when the destructor follows an explicit Unload.
    m_loaded = false;
}

void TModuleLibrary::Resize(int width, int height)
{
    if (m_loaded && m_resize)
        m_resize(width, height);
}
