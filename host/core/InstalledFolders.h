#pragma once

#include <QString>

// Where the files installed with the host framework are, found from libbrovanhost.so itself, so
// that an installed tree works wherever it was unpacked: the private library folder
// (/usr/lib/<multiarch>/brovan, with the server libraries and the module) and the data folder
// (/usr/share/brovan, with the translations).
namespace InstalledFolders {

// The folder of libbrovanhost.so; empty if the loader cannot say.
QString HostLibrary();
// The installed data folder, relative to the library's; empty when there is none (a build tree).
QString Data();

} // namespace InstalledFolders
