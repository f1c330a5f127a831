/*
 * Turns a session's protocol and server text into the values a connection opens with. For
 * PostgreSQL, libpq splits the string; a few keywords become fields of their own and the rest
 * travel on as quoted option text. The server's options are searched for a statement_timeout,
 * which sets the wait that the connect and TCP bounds are then derived from. A string that cannot
 * be read or passed on unchanged ends in an EDatabaseError before any connection is tried. The
 * read-only login is derived last, from settings already built.
 */
#include "TConnectionSettings.h"

#include "Exceptions.h"
#include "TPostgresSecurity.h"

#include <QRegularExpression>
#include <cmath>
#include <libpq-fe.h>

namespace {

EDatabaseError Malformed(const QString &why)
{
    return EDatabaseError(QStringLiteral("La cadena de conexión de PostgreSQL no es válida: %1").arg(why));
}

// As Qt's PostgreSQL driver quotes the values it passes on.
QString QuoteOption(const QString &value)
{
    QString quoted = value;
    // Backslashes go first: doubling them after the quotes were escaped would double the new ones
    // too. The value a'b\c comes out as 'a\'b\\c'.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// The words of a server's command-line options as PostgreSQL splits them: blanks separate,
// a backslash takes the next character as it is.
QStringList OptionWords(const QString &options)
{
    QStringList words;
    QString word;
    // Tells a word under way from the gap between two, so a run of blanks adds no empty words.
    bool inWord = false;
    for (qsizetype i = 0; i < options.size(); ++i) {
        const QChar c = options[i];
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
            continue;
        }
        inWord = true;
        if (c == QLatin1Char('\\') && i + 1 < options.size())
            word += options[++i];
        else
            word += c;
    }
    if (inWord)
        words << word;
    return words;
}

// The statement_timeout set by "-c statement_timeout=V" or "--statement_timeout=V" in `options`
// (the last one counts), in whole seconds rounded up; -1 when none is set.
int StatementTimeoutSeconds(const QString &options)
{
    const QStringList words = OptionWords(options);
    QString value;
    bool found = false;
    for (qsizetype i = 0; i < words.size(); ++i) {
        // Stays empty for a word of no known form, which then has no '=' and is passed over. The
        // forms "-c name=V", "-cname=V" and "--name=V" all end up as name=V, and
        // "--statement-timeout" is matched through its dashes turned into underscores.
        QString setting;
        if (words[i] == QLatin1String("-c") && i + 1 < words.size())
            setting = words[++i];
        else if (words[i].startsWith(QLatin1String("-c")))
            setting = words[i].mid(2);
        else if (words[i].startsWith(QLatin1String("--")))
            setting = words[i].mid(2).replace(QLatin1Char('-'), QLatin1Char('_'));
        const qsizetype equals = setting.indexOf(QLatin1Char('='));
        if (equals > 0 &&
            setting.left(equals).trimmed().compare(QLatin1String("statement_timeout"), Qt::CaseInsensitive) == 0) {
            value = setting.mid(equals + 1);
            found = true;
        }
    }
    if (!found)
        return -1;
    // PostgreSQL's units of time; a bare number is milliseconds.
    static const QRegularExpression form(QStringLiteral("^\\s*(\\d{1,9}(?:\\.\\d+)?)\\s*(us|ms|s|min|h|d)?\\s*$"));
    const QRegularExpressionMatch match = form.match(value);
    if (!match.hasMatch())
        throw Malformed(QStringLiteral("statement_timeout=%1 no es una duración").arg(value));
    const QString unit = match.captured(2);
    const double factor = unit == QLatin1String("us")    ? 1e-6
                          : unit == QLatin1String("s")   ? 1.0
                          : unit == QLatin1String("min") ? 60.0
                          : unit == QLatin1String("h")   ? 3600.0
                          : unit == QLatin1String("d")   ? 86400.0
                                                         : 1e-3;
    // Rounding up keeps a short limit from becoming 0, which would read as no limit: "1500" is 1.5
    // s and gives 2, "200ms" gives 1, and only a true zero gives 0.
    const double seconds = std::ceil(match.captured(1).toDouble() * factor);
    // Exactly one day ("24h" or "1d", 86400 s) still passes. The limit also keeps the conversion
    // to int below in range, since nine digits of days would overflow it.
    if (seconds > 24.0 * 3600.0)
        throw Malformed(QStringLiteral("statement_timeout=%1 pasa de un día").arg(value));
    return int(seconds);
}

} // namespace

QList<QPair<QString, QString>> TConnectionSettings::ConnInfoValues(const QString &conninfo)
{
    // libpq takes a C string and would stop at the null character, silently dropping whatever
    // follows it.
    if (conninfo.contains(QChar(0)))
        throw Malformed(QStringLiteral("contiene un carácter nulo"));
    char *error = nullptr;
    PQconninfoOption *parsed = PQconninfoParse(conninfo.toUtf8().constData(), &error);
    if (!parsed) {
        const QString why = error ? QString::fromUtf8(error).trimmed() : QStringLiteral("sin memoria");
        // libpq allocated the message, so it is freed here, after its text has been copied into
        // `why`.
        PQfreemem(error);
        throw Malformed(why);
    }
    QList<QPair<QString, QString>> values;
    for (const PQconninfoOption *option = parsed; option->keyword; ++option) {
        // libpq returns an entry for each keyword it knows; one with no value was not given in the
        // string.
        if (option->val)
            values.append({QString::fromUtf8(option->keyword), QString::fromUtf8(option->val)});
    }
    PQconninfoFree(parsed);
    return values;
}

TConnectionSettings TConnectionSettings::ForSqlite(const QString &file, bool readOnly)
{
    TConnectionSettings settings;
    settings.dialect = TSqlDialect::SQLite;
    settings.sqliteFile = file;
    settings.readOnly = readOnly;
    return settings;
}

// Sorts the keywords first, then settles the login, the statement timeout and the connection
// bounds, in that order: the bounds need both the final wait and the list of keywords already
// given.
TConnectionSettings TConnectionSettings::ForPostgres(const QString &conninfo, const QString &user,
                                                     const QString &password)
{
    TConnectionSettings settings;
    settings.dialect = TSqlDialect::PostgreSQL;
    bool ownUser = false;
    bool optionsGiven = false;
    QString serverOptions;
    QStringList given; // keywords passed on as options
    for (const auto &[key, value] : ConnInfoValues(conninfo)) {
        if (key == QLatin1String("host")) {
            settings.host = value;
        } else if (key == QLatin1String("dbname")) {
            settings.databaseName = value;
        } else if (key == QLatin1String("user")) {
            settings.user = value;
            ownUser = true;
        } else if (key == QLatin1String("password")) {
            settings.password = value;
        } else if (key == QLatin1String("options")) {
            optionsGiven = true;
            serverOptions = value;
        } else {
            bool number = false;
            const int port = key == QLatin1String("port") ? value.toInt(&number) : 0;
            // Only a plain number in range becomes the port field. Text such as "5432,5433" or
            // "05432" is not the same as its number written back, so it goes on to libpq as given.
            if (number && port > 0 && port <= 65535 && value == QString::number(port)) {
                settings.port = port;
                continue;
            }
            // Qt's driver turns every ';' of its options into a blank: such a value would reach
            // libpq changed, so it is refused rather than silently altered.
            if (value.contains(QLatin1Char(';')))
                throw Malformed(QStringLiteral("el valor de %1 contiene ';', que no se admite").arg(key));
            given << key;
            settings.options << key + QLatin1Char('=') + QuoteOption(value);
        }
    }
    // User and password are replaced together: a password in a string that names no user is
    // dropped in favour of the session's.
    if (!ownUser) {
        settings.user = user;
        settings.password = password;
    }

    // The server's options, from the string or else from PGOPTIONS as libpq would take them.
    if (!optionsGiven)
        serverOptions = qEnvironmentVariable("PGOPTIONS");
    const int statementTimeout = StatementTimeoutSeconds(serverOptions);
    // Zero counts as set and is kept as no bound; only -1 brings in the default.
    if (statementTimeout >= 0) {
        settings.waitSeconds = statementTimeout;
    } else {
        settings.waitSeconds = kDefaultWaitSeconds;
        // Appended, so the other options survive: "-c work_mem=4MB" becomes "-c work_mem=4MB -c
        // statement_timeout=15000", in milliseconds.
        serverOptions += QStringLiteral("%1-c statement_timeout=%2")
                             .arg(serverOptions.trimmed().isEmpty() ? QString() : QStringLiteral(" "))
                             .arg(qint64(kDefaultWaitSeconds) * 1000);
    }
    // Checked here because `options` skips the check in the loop above, and its text may have come
    // from the environment.
    if (serverOptions.contains(QLatin1Char(';')))
        throw Malformed(QStringLiteral("el valor de options contiene ';', que no se admite"));
    if (!serverOptions.trimmed().isEmpty())
        settings.options << QStringLiteral("options=") + QuoteOption(serverOptions.trimmed());

    // Bounds of the connection itself, unless the string sets them: a connect that gets no answer,
    // and a peer that vanished without closing (no answer to keepalives, data never acknowledged).
    const int wait = settings.waitSeconds > 0 ? settings.waitSeconds : kDefaultWaitSeconds;
    // A wait of 0 lifts only the statement's limit; these bounds then use the default. With 15 s,
    // probes start after 15 s of silence and follow every 5 s, three in all, and tcp_user_timeout
    // is 15000 ms. The minimums matter for short waits: 2 / 3 is 0, which would hand the interval
    // back to the system's default.
    const QList<QPair<QString, QString>> bounds = {
        {QStringLiteral("connect_timeout"), QString::number(std::max(2, wait))},
        {QStringLiteral("keepalives"), QStringLiteral("1")},
        {QStringLiteral("keepalives_idle"), QString::number(wait)},
        {QStringLiteral("keepalives_interval"), QString::number(std::max(1, wait / 3))},
        {QStringLiteral("keepalives_count"), QStringLiteral("3")},
        {QStringLiteral("tcp_user_timeout"), QString::number(qint64(wait) * 1000)},
    };
    for (const auto &[key, value] : bounds) {
        if (!given.contains(key))
            settings.options << key + QLatin1Char('=') + QuoteOption(value);
    }
    return settings;
}

TConnectionSettings TConnectionSettings::FromSession(const TSessionInfo &session)
{
    // Blanks and case are ignored in the comparison, while the error below quotes the protocol as
    // it was given.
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
    // Starting from a copy carries over the host, port, options and waits, so the reader's waits
    // are bounded like the owner's.
    TConnectionSettings reader = *this;
    // libpq's own default for a database left unnamed is the login's name.
    const QString database = databaseName.isEmpty() ? user : databaseName;
    reader.user = readerUser.isEmpty() ? PostgresSecurity::DefaultReaderRole(database) : readerUser;
    reader.password = readerPassword;
    // The copy is itself the reader's login, so it carries no second set of reader credentials.
    reader.readerUser.clear();
    reader.readerPassword.clear();
    return reader;
}
