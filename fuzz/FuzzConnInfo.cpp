// The PostgreSQL connection string read twice: by libpq from the text as given, and by libpq from
// the text that Qt's driver builds out of our settings (host, database, user and password through
// its own quoting, the rest as options whose ';' it turns into blanks). Both readings must agree on
// every keyword the text gives; the second may only add the bounds we set, and a text libpq
// refuses must be refused. The first byte chooses the decoding, as in every target.

#include "Exceptions.h"
#include "FuzzInput.h"
#include "TConnectionSettings.h"

#include <QHash>
#include <libpq-fe.h>

namespace {

// Keyword and value of every keyword given, as libpq reads `text`; false when libpq refuses it.
bool LibpqReading(const QByteArray &text, QHash<QString, QString> &values)
{
    char *error = nullptr;
    PQconninfoOption *parsed = PQconninfoParse(text.constData(), &error);
    PQfreemem(error);
    if (!parsed)
        return false;
    for (const PQconninfoOption *option = parsed; option->keyword; ++option) {
        if (option->val)
            values.insert(QString::fromUtf8(option->keyword), QString::fromUtf8(option->val));
    }
    PQconninfoFree(parsed);
    return true;
}

// As QPSQLDriver::open builds its connect string.
QString QtConnectString(const TConnectionSettings &settings)
{
    const auto quote = [](QString s) {
        s.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        s.replace(QLatin1Char('\''), QStringLiteral("\\'"));
        return QLatin1Char('\'') + s + QLatin1Char('\'');
    };
    QString text;
    if (!settings.host.isEmpty())
        text += QStringLiteral("host=") + quote(settings.host);
    if (!settings.databaseName.isEmpty())
        text += QStringLiteral(" dbname=") + quote(settings.databaseName);
    if (!settings.user.isEmpty())
        text += QStringLiteral(" user=") + quote(settings.user);
    if (!settings.password.isEmpty())
        text += QStringLiteral(" password=") + quote(settings.password);
    if (settings.port != -1)
        text += QStringLiteral(" port=") + quote(QString::number(settings.port));
    const QString options = settings.options.join(QLatin1Char(';'));
    if (!options.isEmpty())
        text += QLatin1Char(' ') + QString(options).replace(QLatin1Char(';'), QLatin1Char(' '));
    return text;
}

// The keywords we add when the text does not give them.
const QStringList kBounds = {QStringLiteral("connect_timeout"),  QStringLiteral("keepalives"),
                             QStringLiteral("keepalives_idle"),  QStringLiteral("keepalives_interval"),
                             QStringLiteral("keepalives_count"), QStringLiteral("tcp_user_timeout"),
                             QStringLiteral("options")};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qunsetenv("PGOPTIONS");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = fuzz::Text(data, size);
    QHash<QString, QString> given;
    const bool libpqReads = !text.contains(QChar(0)) && LibpqReading(text.toUtf8(), given);

    TConnectionSettings settings;
    try {
        settings = TConnectionSettings::ForPostgres(text);
    } catch (const EDatabaseError &) {
        // Refused: libpq refuses it too, or a value holds a ';' that Qt's driver would change, or
        // the server's options give a statement_timeout that is not a duration of at most a day.
        bool semicolon = false;
        for (auto it = given.cbegin(); it != given.cend(); ++it)
            semicolon = semicolon || it.value().contains(QLatin1Char(';'));
        // The server reads a backslash in its options as taking the next character as it is:
        // "-c state\ment_timeout=..." sets statement_timeout too.
        const QString options = given.value(QStringLiteral("options"));
        QString serverReads;
        for (qsizetype i = 0; i < options.size(); ++i)
            serverReads += options[i] == QLatin1Char('\\') && i + 1 < options.size() ? options[++i] : options[i];
        fuzz::Check(!libpqReads || semicolon || serverReads.contains(QLatin1String("statement"), Qt::CaseInsensitive),
                    "a text libpq reads is refused only for a ';' or a statement_timeout that is not a duration of at "
                    "most a day");
        return 0;
    }
    fuzz::Check(libpqReads, "a text libpq refuses is refused");

    QHash<QString, QString> driven;
    fuzz::Check(LibpqReading(QtConnectString(settings).toUtf8(), driven), "libpq reads what the driver builds");
    for (auto it = given.cbegin(); it != given.cend(); ++it) {
        const QString &key = it.key();
        if (key == QLatin1String("options")) {
            fuzz::Check(driven.value(key).startsWith(it.value().trimmed()), "the text's own server options come first");
            continue;
        }
        // Without a user of its own the string logs in with the session's user and password.
        if (key == QLatin1String("password") && !given.contains(QStringLiteral("user")))
            continue;
        // The driver leaves empty values out, which libpq takes as not given.
        if (it.value().isEmpty()) {
            fuzz::Check(driven.value(key).isEmpty(), "an empty value stays empty");
            continue;
        }
        fuzz::Check(driven.contains(key) && driven.value(key) == it.value(), "every given keyword keeps its value");
    }
    for (auto it = driven.cbegin(); it != driven.cend(); ++it)
        fuzz::Check(given.contains(it.key()) || kBounds.contains(it.key()), "nothing is added but the bounds");
    return 0;
}
