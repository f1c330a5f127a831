#include "TfrxDataSet.h"

#include "Exceptions.h"

#include <QCoreApplication>

namespace {
int checkedHandle(TfrxDataSet &dataSet, const QString &fieldName)
{
    const int handle = dataSet.FieldHandle(fieldName);
    if (handle < 0)
        throw EDatabaseError(QCoreApplication::translate("TfrxDataSet", "Field '%1' not found in report dataset '%2'")
                                 .arg(fieldName, dataSet.UserName));
    return handle;
}
} // namespace

QVariant TfrxDataSet::Value(const QString &fieldName) { return Value(checkedHandle(*this, fieldName)); }

QString TfrxDataSet::Text(const QString &fieldName) { return Text(checkedHandle(*this, fieldName)); }
