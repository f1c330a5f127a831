#include "DataModuleFixture.h"

#include "DNmDlict.h"
#include "DemoData.h"
#include "KNmDlictDmr.h"
#include "SClientDataSet.h"
#include "TApplication.h"
#include "TField.h"
#include "UNmDlict.h"
#include "Ugnnorma.h"

#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace {
const QString kPassword = QStringLiteral("clave-de-prueba");

[[maybe_unused]] void Exec(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery query(db);
    if (!query.exec(sql))
        throw std::runtime_error(query.lastError().text().toStdString());
}
} // namespace

void DataModuleTest::SetUp()
{
    RegisterKNmDlictServer();
    recorder = std::make_unique<MessageRecorder>();
    m_connectionName = QStringLiteral("data-test-%1").arg(QRandomGenerator::global()->generate());
#ifdef BROVAN_TEST_ON_POSTGRES
    const QString cluster = PostgresConnInfo();
    ASSERT_FALSE(cluster.isEmpty());
    m_pgDatabase = QStringLiteral("t_data_%1").arg(QRandomGenerator::global()->generate());
    {
        QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_connectionName + "-admin");
        admin.setConnectOptions();
        admin.setDatabaseName(QStringLiteral("postgres"));
        const QStringList parts = cluster.split(QLatin1Char(' '));
        for (const QString &part : parts) {
            if (part.startsWith(QLatin1String("host=")))
                admin.setHostName(part.mid(5));
            if (part.startsWith(QLatin1String("port=")))
                admin.setPort(part.mid(5).toInt());
            if (part.startsWith(QLatin1String("user=")))
                admin.setUserName(part.mid(5));
        }
        ASSERT_TRUE(admin.open()) << admin.lastError().text().toStdString();
        Exec(admin, QStringLiteral("CREATE DATABASE ") + m_pgDatabase);
        admin.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName + "-admin");
    QString conninfo = cluster;
    conninfo.replace(QStringLiteral("dbname=postgres"), QStringLiteral("dbname=") + m_pgDatabase);
    CreatePostgresDemoDatabase(conninfo, kPassword);
    gStProtocolo = QStringLiteral("POSTGRESQL");
    gStParSrv = conninfo;
#else
    ASSERT_TRUE(m_dir.isValid());
    const QString file = m_dir.filePath(QStringLiteral("demo.sqlite"));
    CreateDemoDatabase(file, kPassword);
    gStProtocolo = QStringLiteral("SQLITE");
    gStParSrv = file;
#endif
    gStParUsu = QStringLiteral("DEMO");
    gStParPas = kPassword;
    gStCodiUsua = QStringLiteral("DEMO");
    TApplication::Instance()->Tag = 1;

    TApplication::Instance()->CreateForm(DtmNmDlict);
    TApplication::Instance()->CreateForm(frmNmDlict);
    dm = DtmNmDlict;
    records = dm->QryNmDlict;
    records->Open();
    dm->QryGeneral->AfterOpen = [this](TDataSet *) { ++m_generalOpens; };
    dm->QryGeneral->BeforeOpen = [this](TDataSet *) { m_generalStatements.append(dm->QryGeneral->SQL()); };
    recorder->Clear();
}

void DataModuleTest::TearDown()
{
    delete frmNmDlict;
    frmNmDlict = nullptr;
    delete DtmNmDlict;
    DtmNmDlict = nullptr;
    recorder.reset();
    if (QSqlDatabase::contains(m_connectionName))
        QSqlDatabase::removeDatabase(m_connectionName);
}

int DataModuleTest::TakeGeneralOpens() { return std::exchange(m_generalOpens, 0); }

void DataModuleTest::InsertRecord(int code, const QString &type, const QString &state, int day)
{
    records->Insert();
    dm->QryNmDlictCOD_EMPL->SetAsInteger(code);
    dm->QryNmDlictFEC_RECO->SetAsDateTime(QDateTime(QDate(2026, 11, day), QTime(0, 0)));
    dm->QryNmDlictFEC_PAGO->SetAsDateTime(QDateTime(QDate(2026, 11, day + 1), QTime(0, 0)));
    if (!type.isNull())
        dm->QryNmDlictTIP_REGI->SetAsString(type);
    if (!state.isNull())
        dm->QryNmDlictEST_REGI->SetAsString(state);
}

QVariant DataModuleTest::Scalar(const QString &sql)
{
    QSqlDatabase db = QSqlDatabase::contains(m_connectionName) ? QSqlDatabase::database(m_connectionName)
#ifdef BROVAN_TEST_ON_POSTGRES
                                                                : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_connectionName);
#else
                                                                : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
#endif
    if (!db.isOpen()) {
#ifdef BROVAN_TEST_ON_POSTGRES
        const QString cluster = PostgresConnInfo();
        for (const QString &part : cluster.split(QLatin1Char(' '))) {
            if (part.startsWith(QLatin1String("host=")))
                db.setHostName(part.mid(5));
            if (part.startsWith(QLatin1String("port=")))
                db.setPort(part.mid(5).toInt());
            if (part.startsWith(QLatin1String("user=")))
                db.setUserName(part.mid(5));
        }
        db.setDatabaseName(m_pgDatabase);
#else
        db.setDatabaseName(gStParSrv);
#endif
        if (!db.open())
            throw std::runtime_error(db.lastError().text().toStdString());
    }
    QSqlQuery query(db);
    if (!query.exec(sql) || !query.next())
        throw std::runtime_error((sql + QStringLiteral(": ") + query.lastError().text()).toStdString());
    return query.value(0);
}

int DataModuleTest::CountRows(const QString &where)
{
    return Scalar(QStringLiteral("SELECT COUNT(*) FROM NM_DLICT WHERE ") + where).toInt();
}
