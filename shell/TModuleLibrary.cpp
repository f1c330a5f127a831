#include "TModuleLibrary.h"

#include <QFileInfo>

TModuleLibrary::TModuleLibrary(const QString &file)
    : m_library(QFileInfo(file).absoluteFilePath())
{
}

TModuleLibrary::~TModuleLibrary()
{
    Unload();
    if (m_library.isLoaded())
        m_library.unload();
}

bool TModuleLibrary::Open()
{
    if (!m_library.load()) {
        m_error = m_library.errorString();
        return false;
    }
    m_load = reinterpret_cast<LoadFn>(m_library.resolve("KOpLoadDllW"));
    m_unload = reinterpret_cast<UnloadFn>(m_library.resolve("KOpUnLoadDll"));
    m_resize = reinterpret_cast<ResizeFn>(m_library.resolve("CambiarTamano"));
    if (!m_load || !m_unload || !m_resize) {
        m_error = QStringLiteral("%1 is not a BrovaN module: %2").arg(m_library.fileName(), m_library.errorString());
        return false;
    }
    return true;
}

QWidget *TModuleLibrary::Load(const Session &s)
{
    auto text = [](const QString &value) { return reinterpret_cast<const char16_t *>(value.utf16()); };
    m_loaded = true; // a failed load still leaves objects for the unload
    const quintptr handle = m_load(nullptr, text(s.protocol), text(s.alias), text(s.server), text(s.user),
            text(s.password), text(s.company), text(s.parameters), text(s.versionAndDate));
    return QWidget::find(WId(handle));
}

void TModuleLibrary::Unload()
{
    if (m_loaded && m_unload)
        m_unload();
    m_loaded = false;
}

void TModuleLibrary::Resize(int width, int height)
{
    if (m_loaded && m_resize)
        m_resize(width, height);
}
