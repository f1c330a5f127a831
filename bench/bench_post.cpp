// Posting benefit records one by one, each in its own transaction: the provider's ApplyUpdates
// (checked, prepared once per shape) against a raw prepared INSERT with the same values.
#include "BenchDatabases.h"

#include "Exceptions.h"
#include "KNmDlictDmr.h"
#include "Schema.h"
#include "TSqlConnection.h"
#include "TValueCodec.h"

#include <QCoreApplication>
#include <QDateTime>
#include <cstdio>

namespace {

int gPosts = 10000;

// The values of post number `i` of pass `pass`, in the table's column order.
QVariantList RecordValues(int pass, int i)
{
    QVariantList values;
    const QDateTime recognition(QDate(2030, 1, 1).addDays(pass), QTime(0, 0));
    for (const TColumnSpec &column : NmDlictTable().columns) {
        const QString &name = column.name;
        if (name == QLatin1String("ACT_USUA")) values << QStringLiteral("BENCH");
        else if (name == QLatin1String("ACT_HORA")) values << recognition;
        else if (name == QLatin1String("ACT_ESTA")) values << QStringLiteral("A");
        else if (name == QLatin1String("COD_EMPR")) values << 1;
        else if (name == QLatin1String("COD_EMPL")) values << double(30000000 + i);
        else if (name == QLatin1String("NRO_CONT")) values << QStringLiteral("P%1").arg(i);
        else if (name == QLatin1String("FEC_RECO") || name == QLatin1String("FEC_PAGO")) values << recognition;
        else if (name == QLatin1String("TIP_REGI")) values << QStringLiteral("C");
        else if (name == QLatin1String("EST_REGI")) values << QStringLiteral("L");
        else if (column.type == TFieldType::Smallint) values << (i % 7);
        else if (column.type == TFieldType::Float) values << (i * 0.25);
        else values << QVariant();
    }
    return values;
}

void RawInserts(benchmark::State &state, BenchDatabase *db)
{
    auto connection = db->Connect();
    QStringList marks;
    for (int i = 0; i < NmDlictTable().columns.size(); ++i)
        marks << QStringLiteral("?");
    QSqlQuery insert(connection->Database());
    insert.prepare(QStringLiteral("INSERT INTO NM_DLICT VALUES (%1)").arg(marks.join(QLatin1Char(','))));
    int pass = 0;
    for (auto _ : state) {
        ++pass;
        for (int i = 0; i < gPosts; ++i) {
            const QVariantList values = RecordValues(pass, i);
            connection->Database().transaction();
            for (int c = 0; c < values.size(); ++c) {
                const TColumnSpec &column = NmDlictTable().columns[c];
                insert.bindValue(c, column.type == TFieldType::DateTime && !values[c].isNull()
                                        ? QVariant(TValueCodec::DateTimeText(values[c].toDateTime()))
                                        : values[c]);
            }
            if (!insert.exec()) {
                state.SkipWithError(insert.lastError().text().toUtf8().constData());
                return;
            }
            connection->Database().commit();
        }
    }
}

void ProviderPosts(benchmark::State &state, BenchDatabase *db)
{
    auto server = TAppServerRegistry::Create(KNmDlictDmr::ServerName, db->Session());
    IProvider *provider = server->Provider(QStringLiteral("DtsPNmDlict"));
    const QStringList key = NmDlictTable().primaryKey;
    int pass = 1000;
    for (auto _ : state) {
        ++pass;
        for (int i = 0; i < gPosts; ++i) {
            const QVariantList values = RecordValues(pass, i);
            TDelta delta;
            delta.kind = TDelta::Kind::Insert;
            delta.table = QStringLiteral("NM_DLICT");
            for (int c = 0; c < values.size(); ++c) {
                const TColumnSpec &column = NmDlictTable().columns[c];
                TDeltaItem item;
                item.name = column.name;
                item.type = column.type;
                item.flags = pfInUpdate | pfInWhere | (key.contains(column.name) ? pfInKey : 0u);
                item.newValue = values[c];
                item.changed = true;
                delta.items.append(item);
            }
            try {
                provider->ApplyUpdates({delta});
            } catch (const Exception &error) {
                state.SkipWithError(error.what());
                return;
            }
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    gPosts = BenchRows(argc, argv, 10000);
    benchmark::Initialize(&argc, argv);
    std::vector<std::unique_ptr<BenchDatabase>> databases;
    for (const QString &backend : BenchBackends()) {
        // Each side writes into a database of its own, so neither inherits the other's rows.
        try {
            databases.push_back(std::make_unique<BenchDatabase>(backend, 0));
            databases.push_back(std::make_unique<BenchDatabase>(backend, 0));
        } catch (const Exception &error) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(backend), error.what());
            return 1;
        }
        BenchDatabase *raw = databases[databases.size() - 2].get();
        BenchDatabase *provider = databases.back().get();
        const std::string name = backend.toStdString();
        benchmark::RegisterBenchmark(("raw_inserts/" + name).c_str(), RawInserts, raw)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
        benchmark::RegisterBenchmark(("provider_posts/" + name).c_str(), ProviderPosts, provider)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%d posts, one transaction each (baseline: raw prepared INSERT)\n", gPosts);
    for (const QString &backend : BenchBackends()) {
        const std::string name = backend.toStdString();
        reporter.PrintRatio("provider ApplyUpdates, " + name, "provider_posts/" + name, "raw_inserts/" + name);
        reporter.PrintResult("post " + std::to_string(gPosts) + " records through the provider", name,
                             "provider_posts/" + name, "raw_inserts/" + name, 1.5);
    }
    benchmark::Shutdown();
    return 0;
}
