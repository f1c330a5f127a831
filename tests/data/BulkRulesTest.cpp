/*
 * Drives TLoteNmDlict, the batch entry of NM_DLICT records, from a pasted column of codes to
 * posted rows. LeerCodigos reads the codes, Preparar turns them into rows with a motivo for those
 * that cannot go in, Registrar posts them and CambiarEstado changes rows already in the list. The
 * backend test runs these as one sequence on one database, so a step relies on the rows the former
 * ones left.
 */
#include "DataModuleFixture.h"

#include "DNmDlict.h"
#include "SClientDataSet.h"
#include "TField.h"
#include "TLoteNmDlict.h"

#include <QDateTime>

namespace {

using BulkRules = DataModuleBackendTest;

// Four rations at 2.5 and no total: the JOR_TOTA = 10 that kBatch looks for has to be computed on
// the way in. The year 2032 later singles out these rows in the list.
QVariantMap Benefit(const QString &state = QStringLiteral("L"))
{
    return {{QStringLiteral("TIP_REGI"), QStringLiteral("J")},
            {QStringLiteral("EST_REGI"), state},
            {QStringLiteral("FEC_RECO"), QDateTime(QDate(2032, 5, 1), QTime(0, 0))},
            {QStringLiteral("FEC_PAGO"), QDateTime(QDate(2032, 5, 20), QTime(0, 0))},
            {QStringLiteral("JOR_CANT"), 4},
            {QStringLiteral("JOR_VALR"), 2.5}};
}

const QString kBatch = QStringLiteral("TIP_REGI = 'J' AND JOR_CANT = 4 AND JOR_TOTA = 10 AND CMS_TOTA = 0");

TEST_P(BulkRules, ThePreviewFollowsTheRulesAndThePostGoesInWholeOrNotAtAll)
{
    TLoteNmDlict lote(*dm);
    const QList<TEntradaLote> entradas = TLoteNmDlict::LeerCodigos(
        QStringLiteral("10010000\n10010001\n10010002\n10010003"));
    QList<TRegistroLote> filas = lote.Preparar(entradas, Benefit());
    ASSERT_EQ(filas.size(), 4);
    // Contracts A, R and I are taken, the preferred one first; state X is not.
    EXPECT_EQ(filas[0].contrato, "C01-0000-1");
    EXPECT_TRUE(filas[1].Valido());
    EXPECT_TRUE(filas[2].Valido());
    EXPECT_FALSE(filas[3].Valido());
    EXPECT_EQ(records->RecordCount(), Scalar(QStringLiteral("SELECT COUNT(*) FROM NM_DLICT WHERE COD_EMPR = 1")))
        << "the preview leaves the list as it was";

    // Another clerk posts the second one first: nothing of the batch goes in, and it is named.
    auto other = std::make_unique<TLoteNmDlict>(*dm);
    // filas was prepared before this post, so its second row still counts as valid when the whole
    // batch is registered next.
    const TResultadoLote first = other->Registrar({filas[1]});
    ASSERT_TRUE(first.Exito()) << first.rechazos.join("; ").toStdString();
    // filas[3], already invalid in the preview, goes along too and adds no refusal of its own: the
    // only one is that of 10010001.
    const TResultadoLote refused = lote.Registrar(filas);
    ASSERT_EQ(refused.rechazos.size(), 1) << refused.rechazos.join("; ").toStdString();
    EXPECT_TRUE(refused.rechazos[0].startsWith("10010001")) << refused.rechazos[0].toStdString();
    EXPECT_TRUE(refused.rechazos[0].contains("Ya existe un registro")) << refused.rechazos[0].toStdString();
    // The one match is the row the other batch posted; filas[0] and filas[2], though valid, were
    // held back.
    EXPECT_EQ(CountRows(kBatch), 1);

    // Asked again, the preview marks it as already posted for those dates, and the rest go in.
    filas = lote.Preparar(entradas, Benefit());
    EXPECT_TRUE(filas[1].motivo.startsWith("Ya tiene un registro")) << filas[1].motivo.toStdString();
    const TResultadoLote posted = lote.Registrar(filas);
    EXPECT_TRUE(posted.Exito()) << posted.rechazos.join("; ").toStdString();
    // Of the four rows the second is now a repeat and the fourth has no usable contract, so 2 go
    // in and the table holds 1 + 2 = 3.
    EXPECT_EQ(posted.registrados, 2);
    EXPECT_EQ(CountRows(kBatch), 3);

    // Then all three change state together.
    QList<int> nuevos;
    // CambiarEstado takes positions in the list, not codes, so they are gathered from records,
    // which must already show the rows of both batches.
    for (int row = 0; row < records->RecordCount(); ++row)
        if (records->ValueAt(row, dm->QryNmDlictTIP_REGI).toString() == "J" &&
            records->ValueAt(row, dm->QryNmDlictFEC_RECO).toDateTime().date().year() == 2032)
            nuevos << row;
    ASSERT_EQ(nuevos.size(), 3);
    const TResultadoLote changed = lote.CambiarEstado(nuevos, QStringLiteral("E"));
    EXPECT_TRUE(changed.Exito()) << changed.rechazos.join("; ").toStdString();
    EXPECT_EQ(changed.registrados, 3);
    EXPECT_EQ(CountRows(kBatch + QStringLiteral(" AND EST_REGI = 'E'")), 3);
}

TEST(BulkCodes, APastedColumnIsReadLineByLine)
{
    const QList<TEntradaLote> lines = TLoteNmDlict::LeerCodigos(
        QStringLiteral(" 101 \r\n\r\n12,5\r7.0\nabc\n99999999999\n-3\n"));
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[0].codigo, 101);
    EXPECT_EQ(lines[0].linea, 1);
    EXPECT_TRUE(lines[1].error.startsWith("Línea 3:")) << "12,5: a fraction, with its line";
    EXPECT_EQ(lines[2].codigo, 7) << "a whole number written with decimals";
    EXPECT_TRUE(lines[2].error.isEmpty());
    EXPECT_TRUE(lines[3].error.startsWith("Línea 5:"));
    EXPECT_TRUE(lines[4].error.contains("fuera del rango"));
    EXPECT_FALSE(lines[5].error.isEmpty()) << "no employee code is negative";
}

// The alias makes BulkRules a suite of its own, which needs its own instantiation beside that of
// DataModuleBackendTest. BulkCodes takes no parameter and runs once.
BROVAN_INSTANTIATE_PER_BACKEND(BulkRules);

} // namespace
