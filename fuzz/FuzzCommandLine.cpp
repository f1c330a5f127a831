// The command line of brovan: the input's lines are its arguments (after the program's name).
// Whatever they are, the reading ends with an error text or with options a session can use: a
// known protocol, a company code of 16 bits, a user to sign in unless a database is being made,
// --demo only with --create-database, and never a password, given as an option or inside a
// PostgreSQL connection string in either of its forms.

#include "FuzzInput.h"
#include "TBrovanOptions.h"
#include "TConnectionSettings.h"

#include <QCoreApplication>
#include <cstdio>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // The help goes to standard output: not into the fuzzer's log.
    if (!std::freopen("/dev/null", "w", stdout))
        return 0;
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QStringList arguments = fuzz::Text(data, size).split(QLatin1Char('\n'));
    arguments.prepend(QStringLiteral("brovan"));

    TBrovanOptions options;
    QString error;
    const bool accepted = options.Parse(arguments, error);
    bool passwordOption = false;
    for (const QString &argument : std::as_const(arguments).mid(1))
        passwordOption = passwordOption || argument == u"--password" || argument.startsWith(u"--password=");
    if (passwordOption)
        fuzz::Check(!accepted, "a password option is refused");
    if (!accepted) {
        fuzz::Check(!error.isEmpty(), "a refusal says why");
        return 0;
    }
    if (options.helpShown)
        return 0;
    fuzz::Check(options.protocol == u"SQLITE" || options.protocol == u"POSTGRESQL", "a known protocol");
    fuzz::Check(options.company >= 0 && options.company <= 32767, "a company code of 16 bits");
    fuzz::Check(!options.demo || !options.createDatabase.isEmpty(), "--demo only with --create-database");
    fuzz::Check(!options.createDatabase.isEmpty() || !options.user.isEmpty(), "a user to sign in");
    if (options.protocol == u"POSTGRESQL") {
        try {
            for (const auto &[key, value] : TConnectionSettings::ConnInfoValues(options.server))
                fuzz::Check(key != u"password", "no password inside the connection string");
        } catch (const std::exception &) {
        }
    }
    return 0;
}
