/*
 * Prepares one demo database for the suite and, before each test, a new connection and lookup
 * dialog on top of it. SetUp registers the connection under the name that fields refer to, then
 * runs one cancelled lookup to put the dialog in its immediate-opening mode. Run, RunField and
 * RunFieldMany install the test's body as the modal handler first and start the lookup second,
 * because that call returns only after the dialog has closed. TearDown removes the handlers, the
 * dialog and the connection in that order.
 */
#include "LookupFixture.h"

#include "DLLUFORM.h"
#include "FormatSettings.h"
#include "KNmDlictDmr.h"
#include "SClientDataSet.h"
#include "SDCOMConnection.h"
#include "TBrovanDBgrid.h"
#include "TField.h"
#include "TKPField.h"
#include "TKSDBQbe.h"
#include "TKSDBQbeDialog.h"
#include "TSqlConnection.h"
#include "TestDatabases.h"
#include "UserSettings.h"

#include <QTest>

TestDemoDatabase *LookupTest::s_database = nullptr;

void LookupTest::SetUpTestSuite()
{
    s_database = new TestDemoDatabase(TTestBackend::SQLite);
    // Returning here does not stop the suite; the assertion at the top of SetUp then fails each
    // test instead.
    if (!s_database->IsReady())
        return;
    // One more employee of company 1: an upper-case surname and no internal code.
    std::unique_ptr<TSqlConnection> direct = s_database->Connect();
    // Brings company 1 from 20 employees to the 21 of kCompanyEmployees. No contract is added, so
    // the join in EmployeeQuery leaves this row out and still gives 20 rows.
    direct->Exec(QStringLiteral("INSERT INTO BI_EMPLE (COD_EMPR, COD_EMPL, NOM_EMPL, APE_EMPL, COD_INTE) "
                                "VALUES (1, %1, 'Rosa Elena', 'GARZÓN TORO', NULL)")
                     .arg(kGarzonCode),
                 QStringLiteral("add an employee"));
}

void LookupTest::TearDownTestSuite()
{
    delete s_database;
    s_database = nullptr;
}

void LookupTest::SetUp()
{
    ASSERT_TRUE(s_database && s_database->IsReady());
    recorder = std::make_unique<MessageRecorder>();
    OpenUserSettings()->clear(); // each test starts from the design's sizes and first field
    FormatSettings::LoadFromSystemLocale();
    connection = new SDCOMConnection();
    connection->ServerName = KNmDlictDmr::ServerName;
    connection->SetSession(s_database->Session());
    SDCOMConnection::RegisterDatabaseName(QStringLiteral("DBBrovan"), connection);
    Captura = new TCaptura();
    // The action is read when the window opens, so a test can set it with OnQbeWindow after SetUp.
    modal.On<TKSDBQbeDialog>([this](TKSDBQbeDialog *qbe) {
        ++qbeWindows;
        if (m_qbeAction)
            m_qbeAction(qbe);
    });
    PrimeImmediateOpening();
    // The priming lookup turns a blank short date format into "dd/MM/yyyy" for the whole process,
    // so the locale's settings are loaded again.
    FormatSettings::LoadFromSystemLocale();
}

void LookupTest::PrimeImmediateOpening()
{
    // A lookup button with Tag 0 leaves the dialog opening its rows at once, as the main form's
    // button does; MostrarCaptura by itself keeps that.
    TKPField field;
    field.DataBaseName = QStringLiteral("DBBrovan");
    field.SQL() = {QStringLiteral("SELECT COD_EMPR FROM gn_empre")};
    // Not wrapped by Wrap, so the priming lookup leaves `shows` at 0 for the test.
    modal.On<TCaptura>([](TCaptura *dialog) { dialog->reject(); });
    MostrarCapturaCampo(&field);
    modal.Off<TCaptura>();
    ASSERT_TRUE(Captura->BoAbrir());
}

void LookupTest::TearDown()
{
    modal.Off<TCaptura>();
    modal.Off<TKSDBQbeDialog>();
    delete Captura;
    Captura = nullptr;
    // Still points at the title list of the last lookup, often a local of the test body that is
    // gone by now.
    gSlTitulos = nullptr;
    // The name must go before the connection is deleted, or it would refer to a freed object.
    SDCOMConnection::UnregisterDatabaseName(QStringLiteral("DBBrovan"), connection);
    delete connection;
    connection = nullptr;
    recorder.reset();
    FormatSettings::LoadFromSystemLocale();
}

namespace {
std::function<void(TCaptura *)> Wrap(int &shows, const std::function<void(TCaptura *)> &body)
{
    // The handler stays installed after Run returns, so `body` is captured by copy; `shows` can be
    // a reference because it is a fixture member.
    return [&shows, body](TCaptura *dialog) {
        ++shows;
        EXPECT_TRUE(dialog->isVisible());
        body(dialog);
        if (dialog->isVisible()) {
            ADD_FAILURE() << "the lookup dialog was left open";
            // Ends the modal loop; without it the lookup call would never return.
            dialog->reject();
        }
    };
}
} // namespace

bool LookupTest::Run(const Body &body, const QStringList &sql, const QStringList &variables, QStringList &result,
                     const QStringList &titles, const QString &caption)
{
    modal.On<TCaptura>(Wrap(shows, body));
    return MostrarCaptura(connection, sql, variables, result, titles, caption);
}

bool LookupTest::RunField(const Body &body, TKPField &field)
{
    modal.On<TCaptura>(Wrap(shows, body));
    return MostrarCapturaCampo(&field);
}

bool LookupTest::RunFieldMany(const Body &body, TKPField &field, QList<QStringList> &rows)
{
    modal.On<TCaptura>(Wrap(shows, body));
    return MostrarCapturaVarios(&field, rows);
}

QStringList LookupTest::EmployeeQuery(int company)
{
    // One row per contract: an employee with two contracts appears twice. The column order must
    // match EmployeeTitles.
    return {QStringLiteral("SELECT BE.COD_EMPL, BE.NOM_EMPL, BE.APE_EMPL, BE.COD_INTE, CN.NRO_CONT"),
            QStringLiteral("FROM BI_EMPLE BE, NM_CONTR CN"),
            QStringLiteral("WHERE BE.COD_EMPR = CN.COD_EMPR"),
            QStringLiteral("  AND BE.COD_EMPL = CN.COD_EMPL"),
            QStringLiteral("  AND BE.COD_EMPR = ") + QString::number(company),
            QStringLiteral("  AND CN.IND_ACTI IN ('R','A','I')")};
}

QStringList LookupTest::EmployeeTitles()
{
    return {QStringLiteral("Código"), QStringLiteral("Nombres"), QStringLiteral("Apellidos"),
            QStringLiteral("Código Interno"), QStringLiteral("Número de Contrato")};
}

QStringList LookupTest::CompanyEmployees()
{
    return {QStringLiteral("SELECT COD_EMPL, NOM_EMPL, APE_EMPL, COD_INTE"), QStringLiteral("FROM BI_EMPLE"),
            QStringLiteral("WHERE COD_EMPR = 1")};
}

void LookupTest::DoubleClickRow(TCaptura *dialog, int row)
{
    TBrovanDBgrid *grid = dialog->DBGrid1;
    // `row` counts from 0 while SetRecNo counts from 1: row 2 here is the record of SetRecNo(3).
    const QRect cell = grid->visualRect(grid->model()->index(row, 0));
    // A failure leaves only this helper; the calling body carries on without the click.
    ASSERT_TRUE(cell.isValid());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
}

QString LookupTest::Text(TCaptura *dialog, const QString &fieldName)
{
    return dialog->CdsTmp->FieldByName(fieldName)->AsString();
}

int LookupTest::RecNo(TCaptura *dialog) { return dialog->CdsTmp->RecNo(); }
