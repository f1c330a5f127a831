/*
 * Locates the installed tree at run time by asking the dynamic loader which file holds this code,
 * then derives the data folder from that file's folder.
 */
#include "InstalledFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <dlfcn.h>

namespace InstalledFolders {

QString HostLibrary()
{
    Dl_info info{};
    // The function's own address picks the library containing it, not the main program.
    if (dladdr(reinterpret_cast<const void *>(&HostLibrary), &info) == 0 || !info.dli_fname)
        return QString();
    return QFileInfo(QFile::decodeName(info.dli_fname)).absolutePath();
}

QString Data()
{
#ifdef BROVAN_DATA_FROM_LIBDIR
    const QString library = HostLibrary();
    if (library.isEmpty())
        return QString();
    const QString data = QDir::cleanPath(QDir(library).filePath(QStringLiteral(BROVAN_DATA_FROM_LIBDIR)));
    return QFileInfo(data).isDir() ? data : QString();
#else
    return QString();
#endif
}

} // namespace InstalledFolders
