/*
 * Decides whether a session may write a given change. RequireWrite stops consultation users
 * altogether, while CheckDelta compares a row's company and audit user with those of the session.
 * Each refusal is logged as a warning and thrown as EDatabaseError, so returning normally means
 * the change passed.
 */
#include "TSessionRights.h"

#include "Exceptions.h"
#include "ServerLog.h"

const QString TSessionRights::kConsultation = QStringLiteral("C");

namespace {

// Ignores case and blanks around the item's name and returns the first match. The pointer leads
// into the delta and is valid only as long as it is.
const TDeltaItem *FindItem(const TDelta &delta, const QString &column)
{
    for (const TDeltaItem &item : delta.items) {
        if (item.name.trimmed().compare(column, Qt::CaseInsensitive) == 0)
            return &item;
    }
    return nullptr;
}

bool SameValue(const QVariant &a, const QVariant &b)
{
    // A null equals only another null, so going from null to 0 counts as a change.
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    return a == b;
}

// A company value as a code: false for a null or a value that is not a whole number.
bool CompanyCode(const QVariant &value, int &code)
{
    if (value.isNull())
        return false;
    bool ok = false;
    // Text and decimals pass if whole: "3" and 3.0 give 3, while 3.5 rounds to 4, differs and is
    // rejected.
    const double number = value.toDouble(&ok);
    if (!ok || number != double(qRound(number)))
        return false;
    code = qRound(number);
    return true;
}

} // namespace

void TSessionRights::RequireWrite() const
{
    if (!ReadOnly())
        return;
    qCWarning(lcServer).noquote() << "write refused to consultation user" << user;
    throw EDatabaseError(
        QStringLiteral("El usuario %1 es de consulta: puede leer, pero no grabar ni borrar datos").arg(user));
}

void TSessionRights::CheckDelta(const TTableSpec &table, const TDelta &delta) const
{
    const bool insert = delta.kind == TDelta::Kind::Insert;
    const bool remove = delta.kind == TDelta::Kind::Delete;
    if (!table.companyColumn.isEmpty()) {
        auto refuse = [&](const QString &shown) {
            qCWarning(lcServer).noquote() << "write refused to" << user << "on" << table.name << "for company" << shown
                                          << "in a session of company" << company;
            throw EDatabaseError(QStringLiteral("No puede grabar datos de la empresa %1: la sesión trabaja en la "
                                                "empresa %2")
                                     .arg(shown)
                                     .arg(company));
        };
        const TDeltaItem *item = FindItem(delta, table.companyColumn);
        if (!item) {
            // A modification or deletion without it is kept to the company by the writer's condition.
            if (insert)
                refuse(QStringLiteral("(sin indicar)"));
        } else {
            int code = 0;
            // The old value shows whose row is touched: in a session of company 3, changing or
            // deleting a row of company 5 stops here.
            if (!insert && !(CompanyCode(item->oldValue, code) && code == company))
                refuse(item->oldValue.toString());
            // Stops a row from being moved to another company: old 3 and new 5 is refused in a
            // session of company 3. Values are compared as well as the changed flag, so an
            // unflagged difference is caught too.
            if (!remove && (insert || item->changed || !SameValue(item->oldValue, item->newValue)) &&
                !(CompanyCode(item->newValue, code) && code == company))
                refuse(item->newValue.toString());
        }
    }
    if (!table.auditUserColumn.isEmpty() && !remove) {
        const TDeltaItem *item = FindItem(delta, table.auditUserColumn);
        // An update that leaves the audit column alone passes, even if the row names another user.
        const bool writes = item && (insert || item->changed || !SameValue(item->oldValue, item->newValue));
        if ((insert && !item) ||
            (writes && item->newValue.toString().trimmed().compare(user, Qt::CaseInsensitive) != 0)) {
            // A missing item gets this far only on an insert; its empty text is shown as "sin
            // indicar".
            const QString given = item ? item->newValue.toString().trimmed() : QString();
            qCWarning(lcServer).noquote()
                << "write refused to" << user << "on" << table.name << "naming" << given << "as its user";
            throw EDatabaseError(QStringLiteral("El usuario del registro (%1) no es el de la sesión (%2)")
                                     .arg(given.isEmpty() ? QStringLiteral("sin indicar") : given, user));
        }
    }
}
