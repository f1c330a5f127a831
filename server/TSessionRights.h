#pragma once

#include "DataPacket.h"
#include "Schema.h"

#include <QString>

// What the signed-in user of one session may do. The server keeps it per session (not per
// database connection) and checks every write against it; the company is also what the reads of
// client statements are narrowed to.
class TSessionRights {
public:
    static const QString kConsultation; // "C": reads, never writes

    QString user;    // the code as stored in GN_USUAR
    QString type;    // "A", "C", ...
    int company = 0; // the company the session works in (one granted to the user)

    bool ReadOnly() const { return type.trimmed().compare(kConsultation, Qt::CaseInsensitive) == 0; }
    // EDatabaseError when the user may not write: "El usuario X es de consulta: ...".
    void RequireWrite() const;
    // EDatabaseError when a delta for `table` touches a row of another company (its old or its
    // new values, a missing company included) or writes an audit user other than the session's:
    // an inserted row must carry the session's user; a modification may keep the row's creator
    // (the record rules never touch it) but cannot put anyone else there.
    void CheckDelta(const TTableSpec &table, const TDelta &delta) const;
};
