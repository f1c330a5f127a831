/*
 * Reads the server's configuration into a TServerConfig and throws an Exception at the first thing
 * wrong, so a caller gets either a complete configuration or none. Load first checks who can read
 * the file, then parses it, then holds its groups and keys against KnownKeys, and only then takes
 * the values through a TReader, which resolves paths, checks ranges and fetches passwords.
 * CheckPrivateFile guards the configuration, the password files and the TLS key alike. The
 * defaults are the member initialisers of TServerConfig, passed to the reader as fallbacks.
 */
#include "TServerConfig.h"

#include "Exceptions.h"
#include "TIniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Groups and keys are in lower case here because Load lowers a name before looking it up. A
// setting that is read but not listed here could never be used: Load would refuse it as unknown.
const QHash<QString, QStringList> &KnownKeys()
{
    static const QHash<QString, QStringList> keys = {
        {QStringLiteral("database"),
         {QStringLiteral("protocol"), QStringLiteral("server"), QStringLiteral("user"), QStringLiteral("password"),
          QStringLiteral("password_file"), QStringLiteral("reader_user"), QStringLiteral("reader_password"),
          QStringLiteral("reader_password_file"), QStringLiteral("connections")}},
        {QStringLiteral("listen"), {QStringLiteral("address")}},
        {QStringLiteral("tls"), {QStringLiteral("certificate"), QStringLiteral("key")}},
        {QStringLiteral("sessions"), {QStringLiteral("idle_timeout"), QStringLiteral("max_sessions")}},
        {QStringLiteral("limits"),
         {QStringLiteral("max_message_bytes"), QStringLiteral("chunk_bytes"), QStringLiteral("call_timeout"),
          QStringLiteral("drain_timeout")}},
    };
    return keys;
}

// Keeps a reference to the parsed file, not a copy, so the TIniFile must outlive the reader; Load
// declares them in that order.
class TReader {
public:
    explicit TReader(const TIniFile &ini) : m_ini(ini) {}

    // An empty value counts as missing when the key is required; otherwise it comes back empty for
    // the caller to deal with.
    QString Text(const QString &group, const QString &key, bool required = false) const
    {
        const QString value = m_ini.Value(group, key);
        if (required && value.isEmpty())
            throw Exception(QStringLiteral("%1: [%2] %3 is required").arg(m_ini.Path(), group, key));
        return value;
    }

    // A relative path is joined to the folder of the configuration file, not to the working
    // directory: with /etc/app/server.ini, tls/server.pem becomes /etc/app/tls/server.pem. An
    // empty value stays empty, or an optional path left out would turn into that folder.
    QString Path(const QString &group, const QString &key, bool required = false) const
    {
        const QString path = Text(group, key, required);
        if (path.isEmpty() || QDir::isAbsolutePath(path))
            return path;
        return QFileInfo(m_ini.Path()).absoluteDir().filePath(path);
    }

    // Both bounds are inclusive. The fallback is returned without a range check, so the caller
    // must pass one that is valid.
    qint64 Number(const QString &group, const QString &key, qint64 fallback, qint64 least, qint64 most) const
    {
        if (!m_ini.Has(group, key))
            return fallback;
        // The whole text has to be a number: 30 passes, 30s leaves ok false and is refused, and so
        // is a number too large for 64 bits.
        bool ok = false;
        const qint64 value = m_ini.Value(group, key).toLongLong(&ok);
        if (!ok || value < least || value > most)
            throw Exception(QStringLiteral("%1: %2 must be a whole number from %3 to %4")
                                .arg(m_ini.Where(group, key), key)
                                .arg(least)
                                .arg(most));
        return value;
    }

    // A password given in the file itself or as the first line of a private file of its own.
    QString Secret(const QString &group, const QString &key) const
    {
        const QString fileKey = key + QStringLiteral("_file");
        // Neither of the two wins over the other: a leftover password next to a newer password
        // file stops the load.
        if (m_ini.Has(group, key) && m_ini.Has(group, fileKey))
            throw Exception(QStringLiteral("%1: give either %2 or %3, not both").arg(m_ini.Path(), key, fileKey));
        if (!m_ini.Has(group, fileKey))
            return m_ini.Value(group, key);
        // Required, so a password_file key without a value is an error and not an empty password.
        const QString file = Path(group, fileKey, true);
        TServerConfig::CheckPrivateFile(file, fileKey);
        QFile secret(file);
        if (!secret.open(QIODevice::ReadOnly))
            throw Exception(QStringLiteral("%1: cannot be read: %2").arg(file, secret.errorString()));
        QString text = QString::fromUtf8(secret.readLine());
        // Only line ends are cut, both characters of a Windows one too; spaces at the end of the
        // line stay part of the password.
        while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
            text.chop(1);
        return text;
    }

private:
    const TIniFile &m_ini;
};

} // namespace

// The tests run from existence to kind, owner and mode, so the message names the first that fails.
// `what` is only the wording for that message.
void TServerConfig::CheckPrivateFile(const QString &file, const QString &what)
{
    // stat follows symbolic links, so the owner and mode tested are those of the file at the end
    // of the link.
    struct stat info {};
    if (::stat(QFile::encodeName(file).constData(), &info) != 0)
        throw Exception(
            QStringLiteral("%1 %2 cannot be read: %3").arg(what, file, QString::fromLocal8Bit(strerror(errno))));
    if (!S_ISREG(info.st_mode))
        throw Exception(QStringLiteral("%1 %2 is not a regular file").arg(what, file));
    // The effective user counts. A file of root's is refused too when the server runs under
    // another account.
    if (info.st_uid != ::geteuid())
        throw Exception(QStringLiteral("%1 %2 belongs to another user (uid %3): it must belong to the user the server "
                                       "runs as (uid %4)")
                            .arg(what, file)
                            .arg(info.st_uid)
                            .arg(::geteuid()));
    // One bit for the group or for others is enough: 0640 leaves 0040 and is refused, 0600 leaves
    // nothing and passes. The message shows the mode in octal, padded to four digits, without the
    // file type bits.
    if (info.st_mode & (S_IRWXG | S_IRWXO))
        throw Exception(
            QStringLiteral("%1 %2 holds secrets but others may read or write it (mode %3): chmod 600 %2")
                .arg(what, file, QString::number(info.st_mode & 07777, 8).rightJustified(4, QLatin1Char('0'))));
}

TServerConfig TServerConfig::Load(const QString &file)
{
    CheckPrivateFile(file, QStringLiteral("the configuration file"));
    const TIniFile ini = TIniFile::Read(file);
    // Checked before a value is read, since a misspelt optional key would otherwise go unnoticed
    // and leave its default in force.
    for (const QString &group : ini.Groups()) {
        const auto known = KnownKeys().constFind(group.toLower());
        // The group names in the message are written out by hand: a group added to KnownKeys has
        // to be added here too.
        if (known == KnownKeys().constEnd())
            throw Exception(QStringLiteral("%1: unknown group [%2] (known: database, listen, tls, sessions, limits)")
                                .arg(file, group));
        for (const QString &key : ini.Keys(group)) {
            if (!known->contains(key.toLower()))
                throw Exception(QStringLiteral("%1: unknown key %2 in [%3] (known: %4)")
                                    .arg(ini.Where(group, key), key, group, known->join(QStringLiteral(", "))));
        }
    }
    const TReader read(ini);
    TServerConfig config;
    config.file = QFileInfo(file).absoluteFilePath();

    const QString db = QStringLiteral("database");
    // Upper-cased, so sqlite and SQLite are accepted and later comparisons need one spelling.
    config.database.protocol = read.Text(db, QStringLiteral("protocol"), true).toUpper();
    if (config.database.protocol == QLatin1String("SQLITE")) {
        // For SQLite the server is a file, resolved like the other paths and required to exist, so
        // a mistyped name is reported here with its line. PostgreSQL's connection string is taken
        // as it stands.
        config.database.server = read.Path(db, QStringLiteral("server"), true);
        if (!QFileInfo(config.database.server).isFile())
            throw Exception(QStringLiteral("%1: no database at %2")
                                .arg(ini.Where(db, QStringLiteral("server")), config.database.server));
    } else if (config.database.protocol == QLatin1String("POSTGRESQL")) {
        config.database.server = read.Text(db, QStringLiteral("server"), true);
    } else {
        throw Exception(QStringLiteral("%1: protocol must be SQLITE or POSTGRESQL, not %2")
                            .arg(ini.Where(db, QStringLiteral("protocol")), config.database.protocol));
    }
    config.database.user = read.Text(db, QStringLiteral("user"));
    config.database.password = read.Secret(db, QStringLiteral("password"));
    config.database.readerUser = read.Text(db, QStringLiteral("reader_user"));
    config.database.readerPassword = read.Secret(db, QStringLiteral("reader_password"));
    config.connections = int(read.Number(db, QStringLiteral("connections"), config.connections, 1, 256));

    config.listenAddress = read.Text(QStringLiteral("listen"), QStringLiteral("address"), true);
    config.certificateFile = read.Path(QStringLiteral("tls"), QStringLiteral("certificate"), true);
    config.keyFile = read.Path(QStringLiteral("tls"), QStringLiteral("key"), true);
    // Only the key is checked: the certificate is public and may be readable by everyone.
    CheckPrivateFile(config.keyFile, QStringLiteral("the TLS key"));

    config.idleTimeoutSeconds = int(read.Number(QStringLiteral("sessions"), QStringLiteral("idle_timeout"),
                                                config.idleTimeoutSeconds, 1, 7 * 86400));
    config.maxSessions = int(
        read.Number(QStringLiteral("sessions"), QStringLiteral("max_sessions"), config.maxSessions, 1, 1000000));
    const QString limits = QStringLiteral("limits");
    // The upper bound is 2147483647, the largest signed 32-bit number; the shift is done in 64
    // bits because it would overflow an int.
    config.maxMessageBytes = read.Number(limits, QStringLiteral("max_message_bytes"), config.maxMessageBytes, 4096,
                                         (qint64(1) << 31) - 1);
    // Must follow maxMessageBytes, since a chunk may take at most half a message. The default
    // shrinks with it: with max_message_bytes at 4096 both the limit and the default are 2048,
    // while at 64 MiB the default stays 1 MiB.
    config.chunkBytes = read.Number(limits, QStringLiteral("chunk_bytes"),
                                    qMin(config.chunkBytes, config.maxMessageBytes / 2), 1024,
                                    config.maxMessageBytes / 2);
    config.callTimeoutSeconds = int(
        read.Number(limits, QStringLiteral("call_timeout"), config.callTimeoutSeconds, 1, 86400));
    // Zero is allowed here, unlike for the other times: calls in flight then get no extra seconds.
    config.drainTimeoutSeconds = int(
        read.Number(limits, QStringLiteral("drain_timeout"), config.drainTimeoutSeconds, 0, 3600));
    return config;
}
