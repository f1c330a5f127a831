#include "TfrxDBDataset.h"

#include "Exceptions.h"
#include "TDataSet.h"
#include "TField.h"

#include <QCoreApplication>

TDataSet *TfrxDBDataset::source() const
{
    if (!m_dataSet)
        throw EDatabaseError(
            QCoreApplication::translate("TfrxDBDataset", "Report dataset '%1' has no source dataset").arg(UserName));
    return m_dataSet;
}

void TfrxDBDataset::Initialize()
{
    TDataSet *dataSet = source();
    m_fields.clear();
    if (!dataSet->Active())
        dataSet->Open();
    m_savedRecNo = dataSet->RecNo();
    dataSet->DisableControls();
    m_initialized = true;
}

void TfrxDBDataset::Finalize()
{
    if (!m_initialized)
        return;
    m_initialized = false;
    m_fields.clear();
    if (!m_dataSet)
        return;
    if (CloseDataSource) {
        m_dataSet->Close();
    } else if (m_dataSet->Active() && m_savedRecNo > 0 && m_dataSet->RecNo() != m_savedRecNo) {
        m_dataSet->SetRecNo(m_savedRecNo);
    }
    m_dataSet->EnableControls();
}

void TfrxDBDataset::First() { source()->First(); }

void TfrxDBDataset::Next() { source()->Next(); }

bool TfrxDBDataset::Eof() const { return source()->Eof(); }

int TfrxDBDataset::RecNo() const { return source()->RecNo(); }

int TfrxDBDataset::FieldHandle(const QString &fieldName)
{
    TField *field = source()->FindField(fieldName);
    if (!field)
        return -1;
    for (size_t i = 0; i < m_fields.size(); ++i)
        if (m_fields[i] == field)
            return int(i);
    m_fields.push_back(field);
    return int(m_fields.size() - 1);
}

QVariant TfrxDBDataset::Value(int handle) const { return m_fields.at(size_t(handle))->Value(); }

// The field's own text of its value, without the display events (a code prints as its code)
// and without the money format: dates in the short date format, counts as whole numbers.
QString TfrxDBDataset::Text(int handle) const
{
    const TField *field = m_fields.at(size_t(handle));
    if (source()->IsEmpty())
        return QString();
    return field->AsString();
}

QByteArray TfrxDBDataset::Bytes(int handle) const
{
    if (source()->IsEmpty())
        return QByteArray();
    return m_fields.at(size_t(handle))->AsBytes();
}
