// The employee lookup on a large company: opening the lookup's dataset (the employee-and-contract
// query through CdsTmp) against a forward-only QSqlQuery reading the same rows, and one keystroke
// of the incremental search (Locate, partial key, case-insensitive, on a text column, for a value
// near the end) against a plain scan of the same texts in memory.
//
// Size: the contracts of one company, --rows=N, BROVAN_BENCH_ROWS or BENCH_ROWS (default 50000).
#include "BenchDatabases.h"

#include "DLLUFORM.h"
#include "DemoData.h"
#include "Exceptions.h"
#include "KNmDlictDmr.h"
#include "SClientDataSet.h"
#include "SDCOMConnection.h"
#include "TApplication.h"
#include "TField.h"
#include "TKPField.h"
#include "TKsCmbCodigo.h"
#include "TSqlConnection.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <cstdio>

namespace {

int gRows = 0;

QStringList EmployeeQuery()
{
    return {QStringLiteral("SELECT BE.COD_EMPL, BE.NOM_EMPL, BE.APE_EMPL, BE.COD_INTE, CN.NRO_CONT"),
            QStringLiteral("FROM BI_EMPLE BE, NM_CONTR CN"),
            QStringLiteral("WHERE BE.COD_EMPR = CN.COD_EMPR"),
            QStringLiteral("  AND BE.COD_EMPL = CN.COD_EMPL"),
            QStringLiteral("  AND BE.COD_EMPR = 1"),
            QStringLiteral("  AND CN.IND_ACTI IN ('R','A','I')")};
}

const QStringList &Titles()
{
    static const QStringList titles = {QStringLiteral("Código"), QStringLiteral("Nombres"), QStringLiteral("Apellidos"),
                                       QStringLiteral("Código Interno"), QStringLiteral("Número de Contrato")};
    return titles;
}

// The contract number of the generated person `index`, typed in lower case.
QString TypedContract(int index) { return QStringLiteral("b%1").arg(index, 8, 10, QLatin1Char('0')); }
int NearTheEnd() { return std::max(0, gRows - 10); }

// The lookup button of the main form on a connection of its own, known as "DBBrovan".
struct TLookupSetup {
    explicit TLookupSetup(BenchDatabase *db)
    {
        connection.ServerName = KNmDlictDmr::ServerName;
        connection.SetSession(db->Session());
        connection.Open();
        SDCOMConnection::RegisterDatabaseName(QStringLiteral("DBBrovan"), &connection);
        field.DataBaseName = QStringLiteral("DBBrovan");
        field.SQL() = EmployeeQuery();
        field.Variables = {QStringLiteral("cod_empl"), QStringLiteral("cod_inte"), QStringLiteral("nro_cont")};
        field.Titulos = Titles();
        field.Titulo = QStringLiteral("Lista de Empleados");
    }
    ~TLookupSetup()
    {
        SDCOMConnection::UnregisterDatabaseName(QStringLiteral("DBBrovan"), &connection);
        TApplication::Instance()->ModalWindow = nullptr;
    }
    // Runs `body` on each lookup from inside its modal loop, as a user at the dialog would act.
    static void OnShow(std::function<void(TCaptura *)> body)
    {
        TApplication::Instance()->ModalWindow = [body = std::move(body)](QWidget &window) {
            if (auto *dialog = qobject_cast<TCaptura *>(&window))
                body(dialog);
            return int(QDialog::Rejected);
        };
    }
    SDCOMConnection connection;
    TKPField field;
};

void RawQuery(benchmark::State &state, BenchDatabase *db)
{
    auto connection = db->Connect();
    const QString statement = EmployeeQuery().join(u'\n') + u'\n';
    for (auto _ : state) {
        QSqlQuery query(connection->Database());
        query.setForwardOnly(true);
        if (!query.exec(statement)) {
            state.SkipWithError(query.lastError().text().toUtf8().constData());
            return;
        }
        const int columns = query.record().count();
        qint64 rows = 0;
        while (query.next()) {
            for (int i = 0; i < columns; ++i)
                benchmark::DoNotOptimize(query.value(i));
            ++rows;
        }
        state.counters["rows"] = double(rows);
    }
}

// The dialog's dataset opened on the query (its after-open handling and the grid's reset included).
void CdsTmpOpen(benchmark::State &state, BenchDatabase *db)
{
    TLookupSetup setup(db);
    SClientDataSet *cds = Captura->CdsTmp;
    gSlTitulos = &setup.field.Titulos;
    cds->SetConexion(&setup.connection);
    cds->SetCommandText(EmployeeQuery().join(u'\n') + u'\n');
    for (auto _ : state) {
        try {
            cds->Open();
        } catch (const Exception &error) {
            state.SkipWithError(error.what());
            return;
        }
        state.counters["rows"] = double(cds->RecordCount());
        cds->Close();
    }
}

// A whole lookup as the main form runs it, ended as soon as it shows: the empty opening, the
// opening with every row, the field combo, the modal loop.
void LookupShown(benchmark::State &state, BenchDatabase *db)
{
    TLookupSetup setup(db);
    int rows = 0;
    setup.OnShow([&rows](TCaptura *dialog) {
        rows = dialog->CdsTmp->RecordCount();
        dialog->reject();
    });
    for (auto _ : state) {
        try {
            MostrarCapturaCampo(&setup.field);
        } catch (const Exception &error) {
            state.SkipWithError(error.what());
            return;
        }
    }
    state.counters["rows"] = double(rows);
}

// One keystroke's Locate on the dialog's open dataset: the scan alone (the row found is already
// current, so nothing moves).
void LocateKeystroke(benchmark::State &state, BenchDatabase *db)
{
    TLookupSetup setup(db);
    setup.OnShow([&state](TCaptura *dialog) {
        SClientDataSet *cds = dialog->CdsTmp;
        const QString typed = TypedContract(NearTheEnd());
        for (auto _ : state) {
            if (!cds->Locate(QStringLiteral("NRO_CONT"), typed, loCaseInsensitive | loPartialKey)) {
                state.SkipWithError("the contract was not found");
                break;
            }
        }
        state.counters["row"] = double(cds->RecNo());
        dialog->reject();
    });
    MostrarCapturaCampo(&setup.field);
}

// One keystroke typed into the search box: the handler, the Locate and the grid following the row.
void DialogKeystroke(benchmark::State &state, BenchDatabase *db)
{
    TLookupSetup setup(db);
    setup.OnShow([&state](TCaptura *dialog) {
        dialog->CmbCampos->setCurrentIndex(4); // NRO_CONT
        const QString texts[2] = {TypedContract(NearTheEnd()), TypedContract(NearTheEnd() + 1)};
        int n = 0;
        for (auto _ : state)
            dialog->edtBusqueda->setText(texts[n++ % 2]);
        state.counters["row"] = double(dialog->CdsTmp->RecNo());
        dialog->reject();
    });
    MostrarCapturaCampo(&setup.field);
}

// The baseline of a keystroke: the same contract texts in a QStringList, scanned in order.
void MemoryScan(benchmark::State &state, BenchDatabase *db)
{
    TLookupSetup setup(db);
    QStringList values;
    setup.OnShow([&values](TCaptura *dialog) {
        SClientDataSet *cds = dialog->CdsTmp;
        const TField *field = cds->FieldByName(QStringLiteral("NRO_CONT"));
        values.reserve(cds->RecordCount());
        for (int row = 0; row < cds->RecordCount(); ++row)
            values.append(cds->ValueAt(row, field).toString());
        dialog->reject();
    });
    MostrarCapturaCampo(&setup.field);
    const QString typed = TypedContract(NearTheEnd());
    qsizetype found = -1;
    for (auto _ : state) {
        found = -1;
        for (qsizetype i = 0; i < values.size(); ++i) {
            if (values.at(i).startsWith(typed, Qt::CaseInsensitive)) {
                found = i;
                break;
            }
        }
        benchmark::DoNotOptimize(found);
    }
    state.counters["row"] = double(found + 1);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsSet("BENCH_ROWS") && !qEnvironmentVariableIsSet("BROVAN_BENCH_ROWS"))
        qputenv("BROVAN_BENCH_ROWS", qgetenv("BENCH_ROWS"));
    QApplication app(argc, argv);
    gRows = BenchRows(argc, argv, 50000);
    benchmark::Initialize(&argc, argv);
    Captura = new TCaptura();

    std::vector<std::unique_ptr<BenchDatabase>> databases;
    for (const QString &backend : BenchBackends()) {
        try {
            databases.push_back(std::make_unique<BenchDatabase>(backend, 0));
            auto connection = databases.back()->Connect();
            GenerateBenchmarkData(connection->Database(), TBenchmarkSize{0, gRows, 1});
        } catch (const Exception &error) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(backend), error.what());
            return 1;
        }
        BenchDatabase *db = databases.back().get();
        const std::string name = backend.toStdString();
        auto add = [&](const std::string &label, void (*function)(benchmark::State &, BenchDatabase *),
                       benchmark::TimeUnit unit) {
            benchmark::RegisterBenchmark((label + "/" + name).c_str(), function, db)->Unit(unit)->UseRealTime();
        };
        add("raw_query", RawQuery, benchmark::kMillisecond);
        add("cdstmp_open", CdsTmpOpen, benchmark::kMillisecond);
        add("lookup_shown", LookupShown, benchmark::kMillisecond);
        add("memory_scan", MemoryScan, benchmark::kMicrosecond);
        add("locate_keystroke", LocateKeystroke, benchmark::kMicrosecond);
        add("dialog_keystroke", DialogKeystroke, benchmark::kMicrosecond);
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nEmployee lookup over %d contracts of one company\n", gRows);
    for (const QString &backend : BenchBackends()) {
        const std::string name = backend.toStdString();
        reporter.PrintRatio("CdsTmp open vs QSqlQuery, " + name, "cdstmp_open/" + name, "raw_query/" + name);
        reporter.PrintRatio("whole lookup shown vs QSqlQuery, " + name, "lookup_shown/" + name, "raw_query/" + name);
        reporter.PrintRatio("Locate keystroke vs memory scan, " + name, "locate_keystroke/" + name,
                            "memory_scan/" + name);
        reporter.PrintRatio("typed keystroke vs memory scan, " + name, "dialog_keystroke/" + name,
                            "memory_scan/" + name);
        reporter.PrintResult("lookup open, " + std::to_string(gRows) + " contracts", name, "cdstmp_open/" + name,
                             "raw_query/" + name, 1.5);
        reporter.PrintResult("lookup keystroke (Locate), " + std::to_string(gRows) + " contracts", name,
                             "locate_keystroke/" + name, "memory_scan/" + name, 2.0);
    }
    delete Captura;
    Captura = nullptr;
    databases.clear();
    benchmark::Shutdown();
    return 0;
}
