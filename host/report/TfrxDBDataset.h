#pragma once

#include "TDataSet.h"
#include "TfrxDataSet.h"

#include <QPointer>
#include <vector>

class TField;

// A dataset of the host framework exposed to a report under UserName. The engine moves the
// source with First/Next; afterwards the source is back on the record it was on. The source is
// opened when it is closed, and left open unless CloseDataSource is set.
class BROVANHOST_EXPORT TfrxDBDataset : public TfrxDataSet {
    Q_OBJECT
public:
    explicit TfrxDBDataset(QObject *owner = nullptr) : TfrxDataSet(owner) {}

    TDataSet *DataSet() const { return m_dataSet; }
    void SetDataSet(TDataSet *dataSet) { m_dataSet = dataSet; }

    bool CloseDataSource = false;
    bool BCDToCurrency = false; // decimal values are not turned into money (kept for the settings)

    void Initialize() override;
    void Finalize() override;
    void First() override;
    void Next() override;
    bool Eof() const override;
    int RecNo() const override;
    int FieldHandle(const QString &fieldName) override;
    QVariant Value(int handle) const override;
    QString Text(int handle) const override;
    QByteArray Bytes(int handle) const override;
    using TfrxDataSet::Text;
    using TfrxDataSet::Value;

private:
    TDataSet *source() const;

    QPointer<TDataSet> m_dataSet;
    std::vector<TField *> m_fields;
    int m_savedRecNo = 0;
    bool m_initialized = false;
};
