#include "ServerTests.h"

#include "TSqlConnection.h"

#include <QDateTime>

namespace {

// The records of one bulk entry: the test's record for several recognition days.
QList<QVariantHash> Batch(int count)
{
    QList<QVariantHash> records;
    for (int i = 0; i < count; ++i) {
        QVariantHash values = NewRecordValues();
        values.insert(QStringLiteral("FEC_RECO"), QDateTime(QDate(2025, 7, 1).addDays(i), QTime(0, 0)));
        records << values;
    }
    return records;
}

QList<TDelta> Inserts(const QList<QVariantHash> &records)
{
    QList<TDelta> deltas;
    for (const QVariantHash &values : records)
        deltas << InsertDelta(values);
    return deltas;
}

// The refusals of a call that must fail with EDeltasRefused: delta index → message.
QMap<int, QString> RefusalsOf(IProvider &provider, const QList<TDelta> &deltas)
{
    QMap<int, QString> refusals;
    try {
        provider.ApplyUpdates(deltas);
        ADD_FAILURE() << "the call was not refused";
    } catch (const EDeltasRefused &error) {
        for (const EDeltasRefused::TRefusal &refusal : error.Refusals())
            refusals.insert(refusal.delta, refusal.message);
        EXPECT_FALSE(error.Message().isEmpty());
    }
    return refusals;
}

const QString kBatchRows = QStringLiteral("SELECT COUNT(*) FROM NM_DLICT WHERE COD_EMPL = 10010005");
const QString kHistoryRows = QStringLiteral("SELECT COUNT(*) FROM GN_CAMBI");

} // namespace

TEST_P(ServerTest, ABulkPostGoesInWholeWithItsHistory)
{
    auto connection = db->Connect();
    const int before = CountRows(*connection, kBatchRows);
    Provider("DtsPNmDlict").ApplyUpdates(Inserts(Batch(25)));
    EXPECT_EQ(CountRows(*connection, kBatchRows), before + 25);
    EXPECT_EQ(CountRows(*connection, kHistoryRows), 25);
}

// A refused row rolls the rest back, and every refused row is named with its own reason, not
// only the first: here a duplicate of a record already stored, a duplicate inside the call, and
// a record of another company.
TEST_P(ServerTest, ARefusedBulkRowRollsBackTheRestAndEveryRefusalIsNamed)
{
    IProvider &records = Provider("DtsPNmDlict");
    QList<QVariantHash> batch = Batch(6);
    records.ApplyUpdates({InsertDelta(batch[1])});
    auto connection = db->Connect();
    const int before = CountRows(*connection, kBatchRows);
    const int historyBefore = CountRows(*connection, kHistoryRows);

    QList<TDelta> deltas = Inserts(batch);
    deltas << InsertDelta(batch[4]);
    QVariantHash foreign = batch[5];
    foreign.insert(QStringLiteral("COD_EMPR"), 2);
    foreign.insert(QStringLiteral("FEC_RECO"), QDateTime(QDate(2026, 1, 1), QTime(0, 0)));
    deltas << InsertDelta(foreign);
    const QMap<int, QString> refusals = RefusalsOf(records, deltas);
    EXPECT_EQ(refusals.keys(), (QList<int>{1, 6, 7}));
    EXPECT_TRUE(refusals.value(1).contains(QLatin1String("Key violation"))) << refusals.value(1).toStdString();
    EXPECT_TRUE(refusals.value(6).contains(QLatin1String("Key violation"))) << refusals.value(6).toStdString();
    EXPECT_TRUE(refusals.value(7).contains(QLatin1String("empresa"))) << refusals.value(7).toStdString();
    EXPECT_EQ(CountRows(*connection, kBatchRows), before) << "nothing of the call is written";
    EXPECT_EQ(CountRows(*connection, kHistoryRows), historyBefore) << "nor its history";

    // The same call without the refused rows goes through.
    deltas.remove(6, 2);
    deltas.removeAt(1);
    records.ApplyUpdates(deltas);
    EXPECT_EQ(CountRows(*connection, kBatchRows), before + 5);
}

// A bulk state change: every row is checked against its old values; a row another clerk changed
// meanwhile refuses the whole change and is named.
TEST_P(ServerTest, ABulkStateChangeChecksEveryRowOptimistically)
{
    IProvider &records = Provider("DtsPNmDlict");
    const QList<QVariantHash> batch = Batch(4);
    records.ApplyUpdates(Inserts(batch));
    TDataPacket packet = records.Fetch(
        QStringLiteral("SELECT * FROM NM_DLICT WHERE COD_EMPL = 10010005 AND EST_REGI = 'L' ORDER BY FEC_RECO"), {});
    ASSERT_EQ(packet.rows.size(), 4);
    const int reco = ColumnIndex(packet, QStringLiteral("FEC_RECO"));
    ASSERT_GE(reco, 0);
    QList<TDelta> deltas;
    for (qsizetype i = 0; i < packet.rows.size(); ++i)
        deltas << ModifyDelta(packet, packet.rows.Row(i), {{QStringLiteral("EST_REGI"), QStringLiteral("E")}});

    // Another clerk changes the third record's amounts.
    auto otherClerk = db->OpenServer();
    otherClerk->Provider(QStringLiteral("DtsPNmDlict"))
        ->ApplyUpdates({ModifyDelta(packet, packet.rows.Row(2), {{QStringLiteral("CMS_EMPL"), 9}})});

    const QMap<int, QString> refusals = RefusalsOf(records, deltas);
    EXPECT_EQ(refusals.keys(), (QList<int>{2}));
    auto connection = db->Connect();
    EXPECT_EQ(CountRows(*connection,
                        QStringLiteral("SELECT COUNT(*) FROM NM_DLICT WHERE COD_EMPL = 10010005 AND EST_REGI = 'L'")),
              4)
        << "no state changed";

    deltas.removeAt(2);
    records.ApplyUpdates(deltas);
    EXPECT_EQ(CountRows(*connection,
                        QStringLiteral("SELECT COUNT(*) FROM NM_DLICT WHERE COD_EMPL = 10010005 AND EST_REGI = 'E'")),
              3);
}

TEST_P(ServerTest, AConsultationUserIsRefusedABulkPost)
{
    auto consultation = db->OpenServer(db->SessionFor(QStringLiteral("CONSULTA"), TestDemoPassword(), 2));
    QList<QVariantHash> batch = Batch(3);
    for (QVariantHash &values : batch) {
        values.insert(QStringLiteral("COD_EMPR"), 2);
        values.insert(QStringLiteral("ACT_USUA"), QStringLiteral("CONSULTA"));
    }
    const QString error = ErrorOf(
        [&] { consultation->Provider(QStringLiteral("DtsPNmDlict"))->ApplyUpdates(Inserts(batch)); });
    EXPECT_TRUE(error.contains(QLatin1String("consulta"))) << error.toStdString();
    auto connection = db->Connect();
    EXPECT_EQ(CountRows(*connection, kHistoryRows), 0);
}
