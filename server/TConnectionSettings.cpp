#include "TConnectionSettings.h"

#include "Exceptions.h"
#include "TPostgresSecurity.h"

#include <QUrl>
#include <QUrlQuery>

namespace {

// keyword = value pairs of libpq: a value is a word or a single-quoted text with \' and \\ escapes.
QList<QPair<QString, QString>> ParseKeywordValues(const QString &text)
{
    QList<QPair<QString, QString>> pairs;
    int i = 0;
    const int n = int(text.size());
    auto skipBlanks = [&] {
        while (i < n && text[i].isSpace())
            ++i;
    };
    auto malformed = [] { return EDatabaseError(QStringLiteral("La cadena de conexión de PostgreSQL no es válida")); };
    while (true) {
        skipBlanks();
        if (i >= n)
            break;
        const int keyStart = i;
        while (i < n && text[i] != QLatin1Char('=') && !text[i].isSpace())
            ++i;
        const QString key = text.mid(keyStart, i - keyStart);
        skipBlanks();
        if (key.isEmpty() || i >= n || text[i] != QLatin1Char('='))
            throw malformed();
        ++i;
        skipBlanks();
        QString value;
        if (i < n && text[i] == QLatin1Char('\'')) {
            ++i;
            bool closed = false;
            while (i < n) {
                const QChar c = text[i++];
                if (c == QLatin1Char('\\') && i < n) {
                    value += text[i++];
                } else if (c == QLatin1Char('\'')) {
                    closed = true;
                    break;
                } else {
                    value += c;
                }
            }
            if (!closed)
                throw malformed();
        } else {
            while (i < n && !text[i].isSpace()) {
                if (text[i] == QLatin1Char('\\') && i + 1 < n)
                    ++i;
                value += text[i++];
            }
        }
        pairs.append({key.toLower(), value});
    }
    return pairs;
}

QString QuoteOption(const QString &value)
{
    QString quoted = value;
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

TConnectionSettings TConnectionSettings::ForSqlite(const QString &file, bool readOnly)
{
    TConnectionSettings settings;
    settings.dialect = TSqlDialect::SQLite;
    settings.sqliteFile = file;
    settings.readOnly = readOnly;
    return settings;
}

TConnectionSettings TConnectionSettings::ForPostgres(const QString &conninfo, const QString &user,
                                                     const QString &password)
{
    TConnectionSettings settings;
    settings.dialect = TSqlDialect::PostgreSQL;
    QList<QPair<QString, QString>> pairs;
    const QString trimmed = conninfo.trimmed();
    if (trimmed.startsWith(QLatin1String("postgresql://")) || trimmed.startsWith(QLatin1String("postgres://"))) {
        const QUrl url(trimmed);
        if (!url.isValid())
            throw EDatabaseError(QStringLiteral("La cadena de conexión de PostgreSQL no es válida"));
        if (!url.host().isEmpty())
            pairs.append({QStringLiteral("host"), url.host()});
        if (url.port() > 0)
            pairs.append({QStringLiteral("port"), QString::number(url.port())});
        const QString path = url.path().mid(1);
        if (!path.isEmpty())
            pairs.append({QStringLiteral("dbname"), path});
        if (!url.userName().isEmpty())
            pairs.append({QStringLiteral("user"), url.userName()});
        if (!url.password().isEmpty())
            pairs.append({QStringLiteral("password"), url.password()});
        for (const auto &item : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
            pairs.append({item.first.toLower(), item.second});
    } else {
        pairs = ParseKeywordValues(trimmed);
    }
    bool ownUser = false;
    bool timeout = false;
    for (const auto &[key, value] : pairs) {
        if (key == QLatin1String("host") || key == QLatin1String("hostaddr")) {
            settings.host = value;
        } else if (key == QLatin1String("port")) {
            bool ok = false;
            settings.port = value.toInt(&ok);
            if (!ok)
                throw EDatabaseError(QStringLiteral("La cadena de conexión de PostgreSQL no es válida"));
        } else if (key == QLatin1String("dbname")) {
            settings.databaseName = value;
        } else if (key == QLatin1String("user")) {
            settings.user = value;
            ownUser = true;
        } else if (key == QLatin1String("password")) {
            settings.password = value;
        } else {
            timeout = timeout || key == QLatin1String("connect_timeout");
            settings.options << key + QLatin1Char('=') + QuoteOption(value);
        }
    }
    if (!ownUser) {
        settings.user = user;
        settings.password = password;
    }
    // An unreachable server must give an error, not a hang.
    if (!timeout)
        settings.options << QStringLiteral("connect_timeout=10");
    return settings;
}

TConnectionSettings TConnectionSettings::FromSession(const TSessionInfo &session)
{
    const QString protocol = session.protocol.trimmed().toUpper();
    if (protocol == QLatin1String("SQLITE"))
        return ForSqlite(session.server);
    if (protocol == QLatin1String("POSTGRESQL"))
        return ForPostgres(session.server, session.user, session.password);
    throw EDatabaseError(
        QStringLiteral("Protocolo de base de datos desconocido: \"%1\" (se esperaba SQLITE o POSTGRESQL)")
            .arg(session.protocol));
}

TConnectionSettings TConnectionSettings::ForReader() const
{
    TConnectionSettings reader = *this;
    // libpq's own default for a database left unnamed is the login's name.
    const QString database = databaseName.isEmpty() ? user : databaseName;
    reader.user = readerUser.isEmpty() ? PostgresSecurity::DefaultReaderRole(database) : readerUser;
    reader.password = readerPassword;
    reader.readerUser.clear();
    reader.readerPassword.clear();
    return reader;
}
