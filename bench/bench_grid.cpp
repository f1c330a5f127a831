// Scrolling the records grid over a large dataset with a calculated field: 100 jumps to spread
// positions, each followed by a paint of the visible rows (TBrovanDBgrid over TDataSetModel,
// which computes calculated fields only for the rows it shows); against a plain QTableView over a
// model of the same texts already in memory, with the grid's row height and column widths so
// that both paint the same cells. Also counts the calculations per jump, which stay near the
// number of visible rows whatever the size of the dataset.
//
// Size: --rows=N or BROVAN_BENCH_ROWS (default 100000).
#include "BenchDatabases.h"

#include "TBrovanDBgrid.h"
#include "TDataSet.h"
#include "TDataSetModel.h"
#include "TField.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QTableView>
#include <cstdio>
#include <vector>

namespace {

constexpr int kJumps = 100;

class TGeneratedDataSet : public TDataSet {
public:
    TDataPacket packet;

protected:
    TDataPacket InternalFetch() override { return packet; }
    void InternalApply(const TDelta &) override {}
};

TDataPacket Generate(int rows)
{
    TDataPacket packet;
    packet.columns = {{QStringLiteral("COD_EMPL"), TFieldType::Float},
                      {QStringLiteral("NRO_CONT"), TFieldType::String, 12},
                      {QStringLiteral("FEC_RECO"), TFieldType::DateTime},
                      {QStringLiteral("TIP_REGI"), TFieldType::String, 1},
                      {QStringLiteral("CMS_VALR"), TFieldType::Float}};
    const QDateTime start(QDate(2024, 1, 1), QTime(0, 0));
    for (int i = 0; i < rows; ++i)
        packet.rows.append(QVariantList{20000000.0 + i, QStringLiteral("B%1").arg(i, 8, 10, QLatin1Char('0')),
                                        start.addDays(i % 365), QString(QStringLiteral("CBJH")[i % 4]), i * 1.5});
    return packet;
}

// Texts computed once, in a plain model.
class TTextModel : public QAbstractTableModel {
public:
    std::vector<QStringList> rows;
    QStringList titles;
    int rowCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : int(rows.size()); }
    int columnCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : int(titles.size()); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        return role == Qt::DisplayRole ? QVariant(rows[size_t(index.row())][index.column()]) : QVariant();
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        return role == Qt::DisplayRole && orientation == Qt::Horizontal ? QVariant(titles.value(section)) : QVariant();
    }
};

int Position(int jump, int rows) { return int((qint64(jump) * 7919 % kJumps) * rows / kJumps); }

int gRows = 100000;
qint64 gCalcs = 0;

// The dataset of the grid: the generated columns and the calculated name.
void SetUpFields(TGeneratedDataSet &dataSet)
{
    for (const TColumnDef &column : Generate(0).columns)
        CreateFieldForColumn(&dataSet, column);
    auto *name = new TStringField(&dataSet, QStringLiteral("nom_empl"), 60, TFieldKind::fkCalculated);
    TField *code = dataSet.FieldByName(QStringLiteral("COD_EMPL"));
    dataSet.OnCalcFields = [name, code](TDataSet *) {
        ++gCalcs;
        name->SetAsString(QStringLiteral("Empleado %1").arg(code->AsInteger()));
    };
}

void DatasetGrid(benchmark::State &state)
{
    TGeneratedDataSet dataSet;
    SetUpFields(dataSet);
    dataSet.packet = Generate(gRows);
    dataSet.Open();
    TDataSource source;
    source.SetDataSet(&dataSet);
    TBrovanDBgrid grid;
    grid.resize(900, 600);
    grid.SetDataSource(&source);
    grid.show();
    QApplication::processEvents();
    gCalcs = 0;
    qint64 jumps = 0;
    for (auto _ : state) {
        for (int jump = 0; jump < kJumps; ++jump) {
            dataSet.SetRecNo(Position(jump, gRows) + 1);
            grid.viewport()->repaint();
            ++jumps;
        }
    }
    state.counters["calcs_per_jump"] = double(gCalcs) / double(std::max<qint64>(1, jumps));
    state.counters["recno"] = double(dataSet.RecNo());
}

void PlainTable(benchmark::State &state)
{
    // The texts the grid shows, each made once through the dataset, and the grid's row height
    // and column widths (from the fields, never from the rows), so that both views paint the same
    // cells with the same texts.
    TTextModel model;
    int rowHeight = 0;
    int indicatorWidth = 0;
    std::vector<int> columnWidths;
    {
        TGeneratedDataSet dataSet;
        SetUpFields(dataSet);
        dataSet.packet = Generate(gRows);
        dataSet.Open();
        TDataSource source;
        source.SetDataSet(&dataSet);
        TBrovanDBgrid grid;
        grid.SetDataSource(&source);
        rowHeight = grid.verticalHeader()->defaultSectionSize();
        indicatorWidth = grid.verticalHeader()->width();
        QList<TField *> shown;
        for (int column = 0; column < grid.model()->columnCount(); ++column) {
            shown << grid.DataModel()->FieldAt(column);
            model.titles << shown.back()->DisplayName();
            columnWidths.push_back(grid.columnWidth(column));
        }
        model.rows.reserve(size_t(gRows));
        for (int row = 0; row < gRows; ++row) {
            QStringList texts;
            for (TField *field : std::as_const(shown))
                texts << dataSet.DisplayTextAt(row, field);
            model.rows.push_back(texts);
        }
    }
    QTableView view;
    view.resize(900, 600);
    view.setModel(&model);
    view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view.verticalHeader()->setDefaultSectionSize(rowHeight);
    view.verticalHeader()->setFixedWidth(indicatorWidth);
    view.horizontalHeader()->setStretchLastSection(true);
    for (size_t column = 0; column < columnWidths.size(); ++column)
        view.setColumnWidth(int(column), columnWidths[column]);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.show();
    QApplication::processEvents();
    for (auto _ : state) {
        for (int jump = 0; jump < kJumps; ++jump) {
            const QModelIndex index = model.index(Position(jump, gRows), 0);
            view.setCurrentIndex(index);
            view.scrollTo(index);
            view.viewport()->repaint();
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    gRows = BenchRows(argc, argv, 100000);
    BenchInitializeInterleaved(argc, argv);
    benchmark::RegisterBenchmark("plain_table_100_jumps", PlainTable)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Repetitions(3);
    benchmark::RegisterBenchmark("dataset_grid_100_jumps", DatasetGrid)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Repetitions(3);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double own = reporter.Millis("dataset_grid_100_jumps");
    const double baseline = reporter.Millis("plain_table_100_jumps");
    if (own < 0 || baseline <= 0)
        return 1;
    std::printf("grid: %.2f ms per jump and paint over %d records (plain view %.2f ms)\n", own / kJumps, gRows,
                baseline / kJumps);
    PrintResult("grid scroll: 100 jumps + paint, " + std::to_string(gRows) + " records", "-", baseline, own, "ms", 1.3);
    benchmark::Shutdown();
    return 0;
}
