#include "TAppServerRoutes.h"

#include "Exceptions.h"
#include "InstalledFolders.h"
#include "TIniFile.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QStandardPaths>
#include <dlfcn.h>

namespace {

const QString kScheme = QStringLiteral("brovan://");
const QString kServerLibrary = QStringLiteral("libbrovanserver.so");
const QString kRemoteLibrary = QStringLiteral("libbrovanremote.so");

// host:port with a port from 1 to 65535; an IPv6 host in brackets.
bool ValidAddress(const QString &address)
{
    // The last colon splits off the port, so [::1]:5000 gives host [::1] and port 5000.
    const qsizetype colon = address.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return false;
    bool ok = false;
    const int port = address.mid(colon + 1).toInt(&ok);
    if (!ok || port < 1 || port > 65535)
        return false;
    const QString host = address.left(colon);
    if (host.startsWith(QLatin1Char('[')))
        return host.endsWith(QLatin1Char(']')) && host.size() > 2;
    // Without brackets, ::1:5000 would leave ::1 as host, and its colon gets it refused.
    return !host.contains(QLatin1Char(':')) && !host.contains(QLatin1Char('/')) && !host.contains(QLatin1Char(' '));
}

// Tries the host library's folder, its brovan subfolder and, where defined, the multiarch folder;
// the first regular file wins. The error lists the paths tried.
QString InstalledLibrary(const QString &fileName)
{
    // The folder of libbrovanhost.so itself, where the libraries installed with it are.
    const QString own = InstalledFolders::HostLibrary();
    QStringList candidates;
    if (!own.isEmpty())
        candidates << QDir(own).filePath(fileName) << QDir(own).filePath(QStringLiteral("brovan/") + fileName);
#ifdef BROVAN_MULTIARCH
    candidates << QStringLiteral("/usr/lib/" BROVAN_MULTIARCH "/brovan/") + fileName;
#endif
    for (const QString &candidate : std::as_const(candidates)) {
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    throw EDatabaseError(QStringLiteral("No se encontró la biblioteca %1 (se buscó en: %2)")
                             .arg(fileName, candidates.join(QStringLiteral(", "))));
}

// A symbol of a library loaded once for the whole process and never unloaded: servers and
// connections made from it may live until the process ends.
void *LibrarySymbol(const QString &file, const char *symbol)
{
    static QMutex mutex;
    static QHash<QString, void *> handles;
    // Held through loading and lookup, so two threads cannot both load and insert the same file.
    QMutexLocker lock(&mutex);
    void *handle = handles.value(file);
    if (!handle) {
        // RTLD_NOW makes unresolved functions fail here, with a message, and not at a later call.
        // A failed load is not stored, so the next request tries again.
        handle = dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            throw EDatabaseError(
                QStringLiteral("No se pudo cargar la biblioteca %1: %2").arg(file, QString::fromLocal8Bit(dlerror())));
        handles.insert(file, handle);
    }
    dlerror();
    void *found = dlsym(handle, symbol);
    if (!found)
        throw EDatabaseError(QStringLiteral("La biblioteca %1 no es un servidor de aplicaciones (le falta %2)")
                                 .arg(file, QLatin1String(symbol)));
    return found;
}

QString PathBeside(const TIniFile &ini, const QString &path)
{
    if (path.isEmpty() || QDir::isAbsolutePath(path))
        return path;
    return QFileInfo(ini.Path()).absoluteDir().filePath(path);
}

// A missing key gives the fallback unchecked; a present one has to parse and lie in 1..most. The
// cast to int relies on callers passing limits that fit, as 86400 and 3600 do.
int PositiveNumber(const TIniFile &ini, const QString &group, const QString &key, qint64 fallback, qint64 most)
{
    if (!ini.Has(group, key))
        return int(fallback);
    bool ok = false;
    const qint64 value = ini.Value(group, key).toLongLong(&ok);
    if (!ok || value < 1 || value > most)
        throw EDatabaseError(
            QStringLiteral("%1: %2 debe ser un número entre 1 y %3").arg(ini.Where(group, key), key).arg(most));
    return int(value);
}

// The server name's group of the first configuration file that has one.
bool ConfiguredGroup(const QString &serverName, TIniFile &found, QString &group)
{
    // Qt lists the user's folder before the system ones, so the user's group hides a system group
    // of the same name. Groups are not merged across files, and a file without the group is passed
    // over.
    for (const QString &folder : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation)) {
        const QString file = QDir(folder).filePath(QStringLiteral("brovan/servers.conf"));
        if (!QFileInfo(file).isFile())
            continue;
        TIniFile ini;
        try {
            ini = TIniFile::Read(file);
        } catch (const Exception &error) {
            // Callers then deal with one error type; a file that fails to read ends the search
            // even if a later one has the group.
            throw EDatabaseError(error.Message());
        }
        for (const QString &name : ini.Groups()) {
            if (name.compare(serverName, Qt::CaseInsensitive) == 0) {
                found = ini;
                group = name;
                return true;
            }
        }
    }
    return false;
}

// Also runs for library groups, so a misspelt key such as deadlin stops either kind instead of
// being silently ignored.
void ReadEndpointSettings(const TIniFile &ini, const QString &group, TRemoteEndpoint &endpoint)
{
    static const QStringList known = {QStringLiteral("address"),           QStringLiteral("ca"),
                                      QStringLiteral("deadline"),          QStringLiteral("connect_timeout"),
                                      QStringLiteral("max_message_bytes"), QStringLiteral("library")};
    for (const QString &key : ini.Keys(group)) {
        if (!known.contains(key.toLower()))
            throw EDatabaseError(QStringLiteral("%1: clave desconocida \"%2\" (se admiten: %3)")
                                     .arg(ini.Where(group, key), key, known.join(QStringLiteral(", "))));
    }
    endpoint.caFile = PathBeside(ini, ini.Value(group, QStringLiteral("ca")));
    endpoint.deadlineSeconds = PositiveNumber(ini, group, QStringLiteral("deadline"), endpoint.deadlineSeconds, 86400);
    endpoint.connectTimeoutSeconds = PositiveNumber(ini, group, QStringLiteral("connect_timeout"),
                                                    endpoint.connectTimeoutSeconds, 3600);
    if (ini.Has(group, QStringLiteral("max_message_bytes"))) {
        bool ok = false;
        const qint64 bytes = ini.Value(group, QStringLiteral("max_message_bytes")).toLongLong(&ok);
        // Widened before the shift, since 1 << 31 does not fit a 32-bit int; the limit is
        // 2147483647.
        if (!ok || bytes < 4096 || bytes > (qint64(1) << 31) - 1)
            throw EDatabaseError(QStringLiteral("%1: max_message_bytes debe estar entre 4096 y 2147483647")
                                     .arg(ini.Where(group, QStringLiteral("max_message_bytes"))));
        endpoint.maxMessageBytes = bytes;
    }
}

QString CheckedAddress(const QString &address, const QString &where)
{
    if (!ValidAddress(address))
        throw EDatabaseError(QStringLiteral("%1La dirección del servidor de aplicaciones \"%2\" no es válida: se "
                                            "espera brovan://máquina:puerto")
                                 .arg(where.isEmpty() ? QString() : where + QStringLiteral(": "), address));
    return address;
}

} // namespace

namespace TAppServerRoutes {

bool IsRemoteAddress(const QString &server) { return server.trimmed().startsWith(kScheme, Qt::CaseInsensitive); }

QString RemoteAddress(const QString &server)
{
    return IsRemoteAddress(server) ? server.trimmed().mid(kScheme.size()) : QString();
}

TAppServerRoute Resolve(const QString &serverName, const TSessionInfo &session, const QString &trustedCa)
{
    TIniFile ini;
    QString group;
    // Looked up before the session's address is considered, so a malformed file met in the search
    // fails the call even when the session names the server.
    const bool configured = ConfiguredGroup(serverName, ini, group);
    TAppServerRoute route;

    if (IsRemoteAddress(session.server)) {
        route.kind = TAppServerRoute::Kind::Remote;
        route.endpoint.address = CheckedAddress(RemoteAddress(session.server), QString());
        if (configured)
            ReadEndpointSettings(ini, group, route.endpoint);
        // Has to follow the group's settings, which overwrite caFile, for the given CA to win.
        if (!trustedCa.isEmpty())
            route.endpoint.caFile = trustedCa;
    } else if (configured) {
        const bool remote = ini.Has(group, QStringLiteral("address"));
        const bool library = ini.Has(group, QStringLiteral("library"));
        // Equal flags mean both keys or neither, and both cases are refused.
        if (remote == library)
            throw EDatabaseError(QStringLiteral("%1: el servidor [%2] necesita address = máquina:puerto (remoto) o "
                                                "library = ARCHIVO (en este proceso), uno de los dos")
                                     .arg(ini.Path(), group));
        ReadEndpointSettings(ini, group, route.endpoint);
        if (library) {
            route.kind = TAppServerRoute::Kind::Library;
            route.library = PathBeside(ini, ini.Value(group, QStringLiteral("library")));
            // Leaves before the CA check, which concerns remote servers only.
            return route;
        }
        route.kind = TAppServerRoute::Kind::Remote;
        QString address = ini.Value(group, QStringLiteral("address"));
        if (address.startsWith(kScheme, Qt::CaseInsensitive))
            address = address.mid(kScheme.size());
        route.endpoint.address = CheckedAddress(address, ini.Where(group, QStringLiteral("address")));
    } else {
        return route; // the installed in-process library
    }
    if (route.endpoint.caFile.isEmpty())
        throw EDatabaseError(QStringLiteral("Falta el certificado de la autoridad (CA) del servidor de aplicaciones "
                                            "%1: indíquelo con --ca ARCHIVO o con ca = ARCHIVO en brovan/servers.conf")
                                 .arg(route.endpoint.address));
    return route;
}

std::unique_ptr<IAppServer> Open(const TAppServerRoute &route, const QString &serverName, const TSessionInfo &session)
{
    IAppServer *server = nullptr;
    if (route.kind == TAppServerRoute::Kind::Remote) {
        const auto connect = reinterpret_cast<TConnectAppServerFunction>(
            LibrarySymbol(InstalledLibrary(kRemoteLibrary), kConnectAppServerSymbol));
        server = connect(&route.endpoint, &serverName, &session);
    } else {
        const QString file = route.library.isEmpty() ? InstalledLibrary(kServerLibrary) : route.library;
        const auto open = reinterpret_cast<TOpenAppServerFunction>(LibrarySymbol(file, kOpenAppServerSymbol));
        server = open(&serverName, &session);
        if (!server)
            throw EDatabaseError(
                QStringLiteral("La biblioteca %1 no ofrece el servidor de aplicaciones '%2'").arg(file, serverName));
    }
    if (!server)
        throw EDatabaseError(QStringLiteral("No se pudo abrir el servidor de aplicaciones '%1'").arg(serverName));
    // The caller owns the server from here; its code stays loaded because LibrarySymbol never
    // closes a handle.
    return std::unique_ptr<IAppServer>(server);
}

} // namespace TAppServerRoutes
