#pragma once

#include "TestSupport.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

class SDCOMConnection;
class TCaptura;
class TKPField;
class TKSDBQbeDialog;
class TestDemoDatabase;

// The lookup dialog over the demo database of the application server (SQLite), reached through a
// connection registered as "DBBrovan", as the module's load creates it. Every lookup is driven
// from inside its modal loop through the modal driver; a body that leaves the dialog open fails
// the test and the dialog is cancelled, so no test ever blocks.
class LookupTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    using Body = std::function<void(TCaptura *)>;
    // MostrarCaptura with the fixture's connection; `body` runs once inside the modal loop.
    bool Run(const Body &body, const QStringList &sql, const QStringList &variables, QStringList &result,
             const QStringList &titles = {}, const QString &caption = QStringLiteral("Prueba"));
    // Makes the dialog open its rows at once (SetUp does it for every test).
    void PrimeImmediateOpening();
    // MostrarCapturaCampo on `field`.
    bool RunField(const Body &body, TKPField &field);
    // MostrarCapturaVarios on `field`: the rows chosen into `rows`.
    bool RunFieldMany(const Body &body, TKPField &field, QList<QStringList> &rows);
    // What the query-by-example window does when it opens; without an action it is cancelled.
    void OnQbeWindow(std::function<void(TKSDBQbeDialog *)> action) { m_qbeAction = std::move(action); }

    // The lines of the employee selection of the main form for `company`.
    static QStringList EmployeeQuery(int company = 1);
    static QStringList EmployeeTitles();
    // Employees of company 1 in key order (a lookup statement cannot have its own ORDER BY: the
    // empty opening appends its condition): 20 of the demo data and one added by the fixture.
    static QStringList CompanyEmployees();
    static constexpr int kCompanyEmployees = 21;
    static constexpr int kGarciaRow = 3;         // "García Ramírez", the first surname with "gar"
    static constexpr int kGarzonCode = 10019990; // "GARZÓN TORO", no internal code (null)

    static void DoubleClickRow(TCaptura *dialog, int row);
    static QString Text(TCaptura *dialog, const QString &fieldName);
    static int RecNo(TCaptura *dialog);

    std::unique_ptr<MessageRecorder> recorder;
    ModalDriver modal;
    SDCOMConnection *connection = nullptr;
    int shows = 0;      // bodies run
    int qbeWindows = 0; // query-by-example windows opened

private:
    static TestDemoDatabase *s_database;
    std::function<void(TKSDBQbeDialog *)> m_qbeAction;
};
