/*
 * Makes a throwaway demo database for one fixture, hands out sessions and direct connections to
 * it, and removes it again. The constructor creates an SQLite file or a PostgreSQL database, puts
 * an application server in front of it for a remote backend, and sets m_ready last, so an early
 * return or an exception leaves it false. DatabaseSession is the base of the in-process sessions
 * and also what the application server is given. Connect, Scalar and Execute go straight to the
 * database.
 */
#include "TestDatabases.h"

#include "DemoData.h"
#include "Exceptions.h"
#include "KNmDlictDmr.h"
#include "TPostgresSecurity.h"
#include "TSqlConnection.h"
#include "TestAppServer.h"
#include "TestSupport.h"

#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {

QString RandomHex(int bytes)
{
    QByteArray data(bytes, '\0');
    for (char &c : data)
        c = char(QRandomGenerator::system()->bounded(256));
    // Two hex digits for each byte: RandomHex(6) gives 12 characters, all of them 0-9 or a-f.
    return QString::fromLatin1(data.toHex());
}

} // namespace

void EnsureKNmDlictServerRegistered()
{
    // The static's initialiser runs once, at the first call, so later calls do not register the
    // server again.
    static const bool registered = [] {
        RegisterKNmDlictServer();
        return true;
    }();
    (void)registered;
}

std::unique_ptr<IAppServer> OpenServer(const TSessionInfo &session)
{
    EnsureKNmDlictServerRegistered();
    return TAppServerRegistry::Create(KNmDlictDmr::ServerName, session);
}

const QString &TestDemoPassword()
{
    // Fixed at the first call: the demo data and the sessions that sign in to it must use the same
    // password.
    static const QString password = QStringLiteral("Dm-") + RandomHex(8);
    return password;
}

TestDemoDatabase::TestDemoDatabase(TTestBackend backend) : m_backend(backend), m_database(BackendInfo(backend).database)
{
    EnsureKNmDlictServerRegistered();
    try {
        if (m_database == TTestDatabase::SQLite) {
            m_dir = std::make_unique<QTemporaryDir>();
            if (!m_dir->isValid()) {
                ADD_FAILURE() << "cannot make a temporary folder";
                return;
            }
            m_server = m_dir->filePath(QStringLiteral("demo.sqlite"));
            CreateDemoDatabase(m_server, TestDemoPassword());
        } else {
            m_clusterConnInfo = PostgresConnInfo();
            // PostgresConnInfo has already failed the test when its file cannot be opened, so
            // nothing is added here.
            if (m_clusterConnInfo.isEmpty())
                return;
            // Lower-case letters, digits and an underscore after a leading letter, so the name can
            // stand unquoted in SQL. It is set before the CREATE, so the destructor also tries the
            // drop after a creation that failed halfway.
            m_databaseName = QStringLiteral("t_") + RandomHex(6);
            {
                // The block closes the administrative connection before the new database is
                // filled. The template0 template lets the encoding differ from the cluster's
                // default.
                TSqlConnection admin(TConnectionSettings::ForPostgres(m_clusterConnInfo));
                admin.Exec(QStringLiteral("CREATE DATABASE %1 ENCODING 'UTF8' TEMPLATE template0").arg(m_databaseName),
                           QStringLiteral("crear la base de datos de prueba"));
            }
            // A repeated keyword of a libpq connection string takes the last value.
            m_server = m_clusterConnInfo + QStringLiteral(" dbname=") + m_databaseName;
            CreatePostgresDemoDatabase(m_server, TestDemoPassword(), PostgresRolePassword());
        }
        if (IsRemote(backend)) {
            m_appServer = std::make_unique<TestAppServer>(DatabaseSession());
            if (!m_appServer->Running())
                return;
        }
        m_ready = true;
    } catch (const Exception &error) {
        // The exception ends here, so the object counts as constructed and its destructor still
        // cleans up.
        ADD_FAILURE() << "cannot make the " << BackendName(backend) << " demo database: " << error.what();
    }
}

TestDemoDatabase::~TestDemoDatabase()
{
    // The server goes first, while the database that it serves still exists.
    m_appServer.reset();
    if (m_database == TTestDatabase::PostgreSQL && !m_databaseName.isEmpty()) {
        try {
            TSqlConnection admin(TConnectionSettings::ForPostgres(m_clusterConnInfo));
            // PostgreSQL refuses to drop a database that others are connected to; FORCE ends those
            // sessions first. The role must wait for this, since a role that still holds
            // privileges cannot be dropped.
            admin.Exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_databaseName),
                       QStringLiteral("borrar la base de datos de prueba"));
            // Its privileges went with the database; the role itself is the cluster's.
            admin.Exec(
                QStringLiteral("DROP ROLE IF EXISTS %1").arg(PostgresSecurity::DefaultReaderRole(m_databaseName)),
                QStringLiteral("borrar el rol de lectura de prueba"));
        } catch (const Exception &error) {
            // Reported instead of rethrown: an exception that leaves a destructor ends the
            // process.
            ADD_FAILURE() << "cannot drop the test database: " << error.what();
        }
    }
}

TSessionInfo TestDemoDatabase::DatabaseSession() const
{
    TSessionInfo session;
    session.protocol = m_database == TTestDatabase::PostgreSQL ? QStringLiteral("POSTGRESQL")
                                                               : QStringLiteral("SQLITE");
    session.server = m_server;
    return session;
}

TSessionInfo TestDemoDatabase::LocalSession() const
{
    TSessionInfo session = DatabaseSession();
    session.user = QStringLiteral("DEMO");
    session.password = TestDemoPassword();
    session.peer = QStringLiteral("local");
    return session;
}

TSessionInfo TestDemoDatabase::SessionFor(const QString &user, const QString &password, int company) const
{
    // A remote session starts from the application server's own, without this database's file or
    // connection string. The user, password and company are then set alike for both kinds, and the
    // local peer only in process.
    TSessionInfo session = m_appServer ? m_appServer->SessionFor(user, password, company) : DatabaseSession();
    session.user = user;
    session.password = password;
    session.company = company;
    if (!m_appServer)
        session.peer = QStringLiteral("local");
    return session;
}

std::unique_ptr<IAppServer> TestDemoDatabase::OpenServer(const TSessionInfo &session) const
{
    return ::OpenServer(session);
}

std::unique_ptr<TSqlConnection> TestDemoDatabase::Connect() const
{
    if (m_database == TTestDatabase::PostgreSQL)
        return std::make_unique<TSqlConnection>(TConnectionSettings::ForPostgres(m_server));
    return std::make_unique<TSqlConnection>(TConnectionSettings::ForSqlite(m_server));
}

QVariant TestDemoDatabase::Scalar(const QString &sql) const
{
    auto connection = Connect();
    // Declared after the connection, so the query is destroyed before the connection it runs on.
    QSqlQuery query(connection->Database());
    // A statement that returns no row fails the test too, while a row holding NULL is returned as
    // a null value.
    if (!query.exec(sql) || !query.next()) {
        ADD_FAILURE() << sql.toStdString() << ": " << query.lastError().text().toStdString();
        return QVariant();
    }
    return query.value(0);
}

void TestDemoDatabase::Execute(const QString &sql) const
{
    auto connection = Connect();
    QSqlQuery query(connection->Database());
    if (!query.exec(sql))
        ADD_FAILURE() << sql.toStdString() << ": " << query.lastError().text().toStdString();
}
