#pragma once

// One record in insert state of an in-memory dataset, for the field fuzz targets: a field's
// text entry runs as a control would run it, through SetText on the record being inserted.

#include "Exceptions.h"
#include "FuzzInput.h"
#include "MemoryDataSet.h"
#include "TField.h"

namespace fuzz {

// Sets `text` into `field` of the inserted record. True when the field took it; false when it
// refused it with the dataset layer's own errors. Anything else escapes and is a fault.
inline bool Enter(TField *field, const QString &text)
{
    try {
        field->SetText(text);
        return true;
    } catch (const EConvertError &) {
    } catch (const ERangeError &) {
    } catch (const EDatabaseError &) {
    }
    Check(field->DataSet()->State() == TDataSetState::dsInsert, "a refused entry keeps the record in insert state");
    return false;
}

inline void OpenForInsert(TMemoryDataSet &set)
{
    for (const TField *field : set.Fields())
        set.packet.columns.append({field->FieldName(), field->DataType(), field->Size, false});
    set.Open();
    set.Insert();
}

} // namespace fuzz
