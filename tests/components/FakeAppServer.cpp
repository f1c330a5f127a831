/*
 * Acts as the application server inside the test process. A FakeConnection installs it, points an
 * SDCOMConnection at it and publishes that connection under a database name; statements then reach
 * Fetch, which logs them and runs them on SQLite, while remote method calls reach Invoke. The log,
 * the notes and the failure switch are static, so tests can read and set them without holding a
 * server object. Install resets them, so set them after the FakeConnection is built.
 */
#include "FakeAppServer.h"

#include "Exceptions.h"

#include <QDate>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

const QString FakeAppServer::ServerName = QStringLiteral("Components.FakeServer");
QList<FakeAppServer::Fetched> FakeAppServer::fetched;
QHash<QString, QString> FakeAppServer::notes;
QString FakeAppServer::failSavingFor;

namespace {

const QString kConnection = QStringLiteral("components_fake");

// An in-memory SQLite database belongs to its connection and lasts as long as that is open, so all
// use must go through this one named connection; a second one would see no tables.
QSqlDatabase Database()
{
    if (!QSqlDatabase::contains(kConnection)) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kConnection);
        db.setDatabaseName(QStringLiteral(":memory:"));
        db.open();
    }
    return QSqlDatabase::database(kConnection);
}

void Exec(const QString &sql)
{
    QSqlQuery query(Database());
    if (!query.exec(sql))
        throw EDatabaseError(query.lastError().text());
}

// Types go by column name, not by what SQLite reports: FEC_INGR is stored as text yet announced as
// DateTime. A new numeric or date column must be added here, or it is delivered as a string.
TFieldType TypeOf(const QString &column)
{
    const QString name = column.toUpper();
    if (name == u"COD_EMPL" || name == u"NRO_CONT")
        return TFieldType::Integer;
    if (name == u"FEC_INGR")
        return TFieldType::DateTime;
    return TFieldType::String;
}

class RecordingProvider : public IProvider {
public:
    TDataPacket Fetch(const QString &commandText, const QList<TParamValue> &params) override
    {
        // Logged before it is prepared, so a statement that fails is in the log too.
        FakeAppServer::fetched.append({commandText, params});
        QSqlQuery query(Database());
        if (!query.prepare(commandText))
            throw EDatabaseError(query.lastError().text());
        for (const TParamValue &param : params) {
            QVariant value = param.value;
            // Dates are stored as ISO text, whose alphabetical order is also date order. 1 June
            // 2021 is bound as '2021-06-01'; the time of day is dropped.
            if (value.typeId() == QMetaType::QDateTime)
                value = value.toDateTime().date().toString(Qt::ISODate);
            query.bindValue(u':' + param.name, value);
        }
        if (!query.exec())
            throw EDatabaseError(query.lastError().text());
        TDataPacket packet;
        const QSqlRecord record = query.record();
        // Columns come from the record and not from the rows, so a query without rows still
        // describes them, as an opening with 1=0 needs.
        for (int i = 0; i < record.count(); ++i)
            packet.columns.append(TColumnDef{record.fieldName(i), TypeOf(record.fieldName(i)), 40, false});
        while (query.next()) {
            QVariantList row;
            for (int i = 0; i < record.count(); ++i) {
                QVariant value = query.value(i);
                const TFieldType type = packet.columns.at(i).type;
                // Null is tested first: toInt would turn it into 0 and toString into an empty
                // string.
                if (value.isNull())
                    value = QVariant();
                else if (type == TFieldType::DateTime)
                    value = QDateTime(QDate::fromString(value.toString(), Qt::ISODate), QTime(0, 0));
                else if (type == TFieldType::Integer)
                    value = value.toInt();
                else
                    value = value.toString();
                row.append(value);
            }
            packet.rows.append(row);
        }
        return packet;
    }
    void ApplyUpdates(const QList<TDelta> &) override { throw EDatabaseError(QStringLiteral("read only")); }
};

} // namespace

void FakeAppServer::Install()
{
    TAppServerRegistry::Register(ServerName, [](const TSessionInfo &) { return std::make_unique<FakeAppServer>(); });
    fetched.clear();
    notes.clear();
    failSavingFor.clear();
    // The in-memory database outlives a single test, so the tables are dropped before they are
    // created again.
    for (const char *table : {"EMP", "CONTR", "NM_DLICT"})
        Exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(QLatin1StringView(table)));
    Exec(QStringLiteral("CREATE TABLE EMP (COD_EMPL INTEGER, NOM_EMPL TEXT, FEC_INGR TEXT)"));
    Exec(QStringLiteral(
        "INSERT INTO EMP VALUES (1, 'GARCIA ANA', '2020-01-15'), (2, 'garcia luis', '2021-06-01'),"
        " (3, '50% OFF_X', '2019-03-03'), (4, 'O''BRIEN', '2022-12-31'), (5, '50 PERCENT', '2018-05-05'),"
        " (6, 'STAFF XX', '2017-07-07')"));
    Exec(QStringLiteral("CREATE TABLE CONTR (COD_EMPL INTEGER, NRO_CONT INTEGER)"));
    // Employee 2 has two contracts, so a join with EMP gives that employee twice.
    Exec(QStringLiteral("INSERT INTO CONTR VALUES (1, 10), (2, 20), (2, 21), (3, 30)"));
    Exec(QStringLiteral("CREATE TABLE NM_DLICT (COD_EMPL INTEGER)"));
    Exec(QStringLiteral("INSERT INTO NM_DLICT VALUES (1), (2)"));
}

// Gives -1 when the query fails, as for a dropped table, which keeps that apart from the 0 of an
// empty table.
int FakeAppServer::RowCount(const QString &table)
{
    QSqlQuery query(Database());
    query.exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table));
    return query.next() ? query.value(0).toInt() : -1;
}

// The provider is a single static object shared by all server objects; callers must not delete it.
IProvider *FakeAppServer::Provider(const QString &name)
{
    static RecordingProvider provider;
    if (name != u"DtsPTemporal")
        throw EDatabaseError(QStringLiteral("Provider '%1' not found").arg(name));
    return &provider;
}

QVariant FakeAppServer::Invoke(const QString &method, QVariantList &args)
{
    if (method == u"LeerNotas" && args.size() == 3)
        return notes.value(QStringList{args[0].toString(), args[1].toString(), args[2].toString()}.join(u'|'));
    if (method == u"GuardarNotas" && args.size() == 4) {
        // Refused before the insert, so notes stored earlier stay as they were.
        if (args[0].toString() == failSavingFor)
            throw EDatabaseError(QStringLiteral("No se pudieron guardar las notas"));
        notes.insert(QStringList{args[0].toString(), args[1].toString(), args[2].toString()}.join(u'|'),
                     args[3].toString());
        return QVariant();
    }
    throw EDatabaseError(QStringLiteral("Unknown method %1").arg(method));
}

FakeConnection::FakeConnection()
{
    FakeAppServer::Install();
    connection.ServerName = FakeAppServer::ServerName;
    TSessionInfo session;
    session.protocol = QStringLiteral("SQLITE");
    session.server = QStringLiteral(":memory:");
    session.user = QStringLiteral("demo");
    connection.SetSession(session);
    SDCOMConnection::RegisterDatabaseName(QStringLiteral("DBBrovan"), &connection);
}

// The registrations are withdrawn while connection still exists; the member is destroyed right
// after this body, and the name must not lead to it any longer.
FakeConnection::~FakeConnection()
{
    SDCOMConnection::UnregisterDatabaseName(QStringLiteral("DBBrovan"), &connection);
    TAppServerRegistry::Unregister(FakeAppServer::ServerName);
}
