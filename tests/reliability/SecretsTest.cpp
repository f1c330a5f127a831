// The session password and the credential text of the company change never leave memory: full
// sessions of the host application (password from a file and from the environment, a company
// change, wrong passwords) are watched from outside, and everything they print or write and their
// command line are searched for them. The server's own refusals are searched as well.

#include "Exceptions.h"
#include "KNmDlictDmr.h"
#include "TestDatabases.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// Blank-free (the credential text is split at blanks), with quotes, shell and SQL characters and
// letters outside ASCII, so that it cannot turn up by chance and no quoting hides it.
const QString kPassword = QString::fromUtf8("Çl4v3·ñ%'\"$x;Ω9Zq");
const QString kWrongPassword = QString::fromUtf8("Øtra'Clave\"%;ß7Kw");

// The ways a text can sit in bytes: UTF-8 (and so ASCII and the local encoding), UTF-16 (in a
// memory image), Latin-1 where it can be.
QList<QByteArray> Encodings(const QString &text)
{
    QList<QByteArray> forms{text.toUtf8(), QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2)};
    const QByteArray latin1 = text.toLatin1();
    if (QString::fromLatin1(latin1) == text)
        forms << latin1;
    return forms;
}

class SecretsTest : public ::testing::Test {
protected:
    struct Outcome {
        int exitCode = -1;
        bool crashed = false;
        QByteArray out, err;
        QList<QByteArray> cmdlines, environs; // what /proc showed while it ran
    };

    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        for (const char *dir : {"home", "data", "config", "cache", "runtime", "tmp", "work", "shots"})
            ASSERT_TRUE(QDir(m_root.path()).mkpath(QLatin1String(dir)));
        QFile::setPermissions(Path("runtime"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_secrets = QDir(m_root.path()).filePath(QStringLiteral("secrets"));
        ASSERT_TRUE(QDir().mkpath(m_secrets));
        m_passwordFile = WriteSecretFile(QStringLiteral("password"), kPassword);
        m_wrongFile = WriteSecretFile(QStringLiteral("wrong"), kWrongPassword);
        m_database = Path("work/brovan.sqlite");
    }

    QString Path(const char *relative) const { return QDir(m_root.path()).filePath(QLatin1String(relative)); }

    // A password file as a user keeps it: readable by the owner only, outside the watched folders.
    QString WriteSecretFile(const QString &name, const QString &password)
    {
        const QString path = QDir(m_secrets).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(password.toUtf8() + '\n');
        file.close();
        EXPECT_TRUE(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        return path;
    }

    // brovan off screen with its home, data, configuration, cache, runtime and temporary folders
    // in the watched tree, and no terminal (so it never prompts). Its command line and environment
    // are read from /proc for as long as it runs.
    Outcome Brovan(const QStringList &arguments, const QString &environmentPassword = QString())
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("BROVAN_PASSWORD"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), Path("home"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), Path("data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), Path("config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), Path("cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Path("runtime"));
        env.insert(QStringLiteral("TMPDIR"), Path("tmp"));
        if (!environmentPassword.isNull())
            env.insert(QStringLiteral("BROVAN_PASSWORD"), environmentPassword);

        QProcess process;
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(Path("work"));
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("brovan")), arguments);
        Outcome outcome;
        if (!process.waitForStarted()) {
            ADD_FAILURE() << "brovan did not start: " << process.errorString().toStdString();
            return outcome;
        }
        const QString proc = QStringLiteral("/proc/%1/").arg(process.processId());
        for (int waited = 0; process.state() != QProcess::NotRunning; waited += 20) {
            for (auto [name, into] :
                 {std::pair{"cmdline", &outcome.cmdlines}, std::pair{"environ", &outcome.environs}}) {
                QFile file(proc + QLatin1String(name));
                if (file.open(QIODevice::ReadOnly))
                    *into << file.readAll();
            }
            if (waited > 120000) {
                ADD_FAILURE() << "brovan did not finish";
                process.kill();
            }
            process.waitForFinished(20);
        }
        outcome.crashed = process.exitStatus() != QProcess::NormalExit;
        outcome.exitCode = process.exitCode();
        outcome.out = process.readAllStandardOutput();
        outcome.err = process.readAllStandardError();
        EXPECT_FALSE(outcome.cmdlines.isEmpty()) << "the command line was never read";
        return outcome;
    }

    // Every file below the watched folders (the password files live outside them), with its name.
    QList<std::pair<QString, QByteArray>> WrittenFiles() const
    {
        QList<std::pair<QString, QByteArray>> files;
        QDirIterator it(m_root.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.startsWith(m_secrets + u'/'))
                continue;
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                files.append({QDir(m_root.path()).relativeFilePath(path), file.readAll()});
        }
        return files;
    }

    // `secret` in none of the texts.
    static void ExpectAbsent(const QString &secret, const QString &what, const QString &where, const QByteArray &bytes)
    {
        for (const QByteArray &form : Encodings(secret))
            EXPECT_FALSE(bytes.contains(form)) << what.toStdString() << " found in " << where.toStdString();
    }

    void ExpectOutputsClean(const Outcome &outcome, const QStringList &secrets, bool checkEnviron)
    {
        for (const QString &secret : secrets) {
            ExpectAbsent(secret, secret, QStringLiteral("standard output"), outcome.out);
            ExpectAbsent(secret, secret, QStringLiteral("standard error"), outcome.err);
            for (const QByteArray &cmdline : outcome.cmdlines)
                ExpectAbsent(secret, secret, QStringLiteral("/proc/PID/cmdline"), cmdline);
            if (checkEnviron) {
                for (const QByteArray &environ : outcome.environs)
                    ExpectAbsent(secret, secret, QStringLiteral("/proc/PID/environ"), environ);
            }
            for (const auto &[name, bytes] : WrittenFiles())
                ExpectAbsent(secret, secret, name, bytes);
        }
        EXPECT_FALSE(outcome.crashed);
        for (const auto &[name, bytes] : WrittenFiles())
            EXPECT_FALSE(QFileInfo(name).fileName().startsWith(QLatin1String("core")))
                << "a core file: " << name.toStdString();
    }

    // The credential texts the company change builds for company `company` of the demo user.
    static QStringList Credentials(int company)
    {
        return {QStringLiteral("DEMO %1 %2A").arg(kPassword).arg(company), QStringLiteral("DEMO ") + kPassword};
    }

    QTemporaryDir m_root;
    QString m_secrets, m_passwordFile, m_wrongFile, m_database;
};

TEST_F(SecretsTest, FullSessionsShowTheSecretsNowhere)
{
    const QStringList everything = QStringList{kPassword, kWrongPassword} + Credentials(1) + Credentials(2);

    // A new demo database with a chosen password: nothing printed of it.
    const Outcome created = Brovan({QStringLiteral("--create-database"), m_database, QStringLiteral("--demo"),
                                    QStringLiteral("--password-file"), m_passwordFile});
    ASSERT_EQ(created.exitCode, 0) << created.err.toStdString();
    ExpectOutputsClean(created, everything, true);
    const auto written = WrittenFiles();
    EXPECT_TRUE(std::any_of(written.begin(), written.end(),
                            [](const auto &file) { return file.first == "work/brovan.sqlite"; }));

    const QStringList session{QStringLiteral("--server"), m_database, QStringLiteral("--user"), QStringLiteral("DEMO")};
    struct Case {
        const char *name;
        QStringList arguments;
        QString environmentPassword;
        int exitCode;
    };
    const Case cases[] = {
        {"password file, company 1",
         session +
             QStringList{"--password-file", m_passwordFile, "--company", "1", "--screenshot", Path("shots/file.png")},
         QString(), 0},
        {"environment, company 2", session + QStringList{"--company", "2", "--screenshot", Path("shots/env.png")},
         kPassword, 0},
        {"wrong password file",
         session + QStringList{"--password-file", m_wrongFile, "--screenshot", Path("shots/wrong.png")}, QString(), 2},
        {"wrong password in the environment",
         session + QStringList{"--company", "2", "--screenshot", Path("shots/wrong-env.png")}, kWrongPassword, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = Brovan(c.arguments, c.environmentPassword);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.err.toStdString();
        if (c.exitCode == 0) {
            EXPECT_TRUE(QFileInfo(c.arguments.last()).size() > 0) << "no screenshot";
            // No error or message shown (they go to standard error off screen): the company
            // change accepted its credential.
            EXPECT_FALSE(outcome.err.contains("brovan:")) << outcome.err.toStdString();
        } else {
            EXPECT_TRUE(outcome.err.contains("inicio de sesión rechazado")) << outcome.err.toStdString();
        }
        // The environment of a run given its password there holds it, as it should (and shows
        // that what /proc gave was read).
        ExpectOutputsClean(outcome, everything, c.environmentPassword.isNull());
        // A refused sign-in can end before /proc gives its environment (reads of an exiting process
        // come back empty); whatever was read must hold the password.
        if (!c.environmentPassword.isNull()) {
            ASSERT_FALSE(outcome.environs.isEmpty());
            const QByteArray expected = "BROVAN_PASSWORD=" + c.environmentPassword.toUtf8();
            bool read = false;
            bool found = false;
            for (const QByteArray &environ : outcome.environs) {
                read = read || !environ.isEmpty();
                found = found || environ.contains(expected);
            }
            if (read || c.exitCode == 0) {
                EXPECT_TRUE(found);
            }
        }
    }
}

// The server's refusals name no password: a sign-in with a wrong one, and the company change's
// credential with a wrong one, for the signed-in user and for another.
class ServerRefusalsTest : public ::testing::TestWithParam<TTestBackend> {};

TEST_P(ServerRefusalsTest, NameNoPassword)
{
    TestDemoDatabase database(GetParam());
    ASSERT_TRUE(database.IsReady());
    const QStringList secrets{kWrongPassword, TestDemoPassword()};
    auto expectClean = [&](const QString &what, const QString &message) {
        EXPECT_FALSE(message.isEmpty()) << what.toStdString();
        for (const QString &secret : secrets)
            EXPECT_FALSE(message.contains(secret)) << what.toStdString() << ": " << message.toStdString();
    };

    for (const QString &user : {QStringLiteral("DEMO"), QStringLiteral("NADIE")}) {
        try {
            database.OpenServer(database.SessionFor(user, kWrongPassword));
            ADD_FAILURE() << "signed in with a wrong password as " << user.toStdString();
        } catch (const Exception &error) {
            expectClean(QStringLiteral("sign-in of ") + user, error.Message());
        }
    }

    const std::unique_ptr<IAppServer> server = database.OpenServer();
    for (const QString &credential :
         {QStringLiteral("DEMO %1 1A").arg(kWrongPassword), QStringLiteral("NADIE %1 1A").arg(kWrongPassword),
          QStringLiteral("DEMO %1").arg(kWrongPassword),
          QStringLiteral("%1 %2 1A").arg(kWrongPassword, TestDemoPassword())}) {
        QVariantList args{QStringLiteral("RArEzadu"), credential, QVariant(), QVariant(), QVariant()};
        try {
            server->Invoke(QStringLiteral("BuscarPathProgramaArreglo"), args);
            ADD_FAILURE() << "accepted a wrong credential";
        } catch (const Exception &error) {
            expectClean(QStringLiteral("credential"), error.Message());
        }
    }
    // The right credential is still accepted.
    QVariantList args{QStringLiteral("RArEzadu"), QStringLiteral("DEMO %1 1A").arg(TestDemoPassword()), QVariant(),
                      QVariant(), QVariant()};
    EXPECT_NO_THROW(server->Invoke(QStringLiteral("BuscarPathProgramaArreglo"), args));
}

BROVAN_INSTANTIATE_PER_BACKEND(ServerRefusalsTest);

} // namespace
