#pragma once

#include "FormatSettings.h"
#include "MemoryDataSet.h"
#include "TestSupport.h"
#include "TfrxDBDataset.h"
#include "TfrxReport.h"

#include <QVariantMap>
#include <gtest/gtest.h>
#include <memory>

// The benefit detail report over in-memory records and a company row, with the module's
// handlers and a value-request event answering the three footer variables.
class BenefitReportFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A benefit record with plausible values; `values` overrides columns by name.
    static QVariantList Record(const QVariantMap &values);
    void SetRecords(const QList<QVariantMap> &records);
    void Prepare();

    const TfrxPreparedPages &Pages() const { return report.PreparedPages(); }
    // The text of `object` in band `band` of record `recNo` (empty QString() when absent).
    QString TextOf(const QString &band, int recNo, const QString &object) const;
    const TfrxPreparedObject *ObjectOf(const QString &band, int recNo, const QString &object) const;
    // The bands printed for a record, in order ("MasterData1", "Child2").
    QStringList BandsOf(int recNo) const;

    static QByteArray LogoPng();

    // Rows the test builds; posting is not part of a report.
    TMemoryDataSet records;
    TMemoryDataSet company;
    TfrxDBDataset frxRecords;
    TfrxDBDataset frxCompany;
    TfrxReport report;
    FormatSettings savedSettings;
    ModalDriver modal;
};
