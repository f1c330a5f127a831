#include "TfrxBand.h"

TfrxView *TfrxBand::FindObject(const QString &name)
{
    for (TfrxView &view : m_objects)
        if (view.Name().compare(name, Qt::CaseInsensitive) == 0)
            return &view;
    return nullptr;
}

TfrxBand *TfrxReportPage::FindBand(const QString &name)
{
    for (TfrxBand &band : Bands)
        if (band.Name().compare(name, Qt::CaseInsensitive) == 0)
            return &band;
    return nullptr;
}

const TfrxBand *TfrxReportPage::FindBand(const QString &name) const
{
    return const_cast<TfrxReportPage *>(this)->FindBand(name);
}
