/*
 * Creates and changes users, their passwords, types and company grants through SQL on the caller's
 * connection. Each change checks its plain values first, then opens a TTransaction, looks up the
 * user or company inside it, writes, commits and only then logs. An exception on the way leaves
 * through the TTransaction destructor, which rolls everything back. ListUsers only reads and opens
 * no transaction.
 */
#include "UserAdmin.h"

#include "Exceptions.h"
#include "ServerLog.h"
#include "SqlErrors.h"
#include "TPasswordHash.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

const QString kAction = QStringLiteral("administrar los usuarios");

// Values bind by position, so their order must follow the question marks in the text. A failure to
// prepare or to execute goes to ThrowSqlError. The query comes back executed but before its first
// row, and forward only, so callers step through it once with next().
QSqlQuery Run(QSqlDatabase &db, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        ThrowSqlError(query.lastError(), kAction);
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values[i]);
    if (!query.exec())
        ThrowSqlError(query.lastError(), kAction);
    return query;
}

// Keeps a reference to the connection, which must outlive it. Leaving the scope without a
// successful Commit rolls back, whether by exception or by return.
class TTransaction {
public:
    explicit TTransaction(QSqlDatabase &db) : m_db(db)
    {
        if (!m_db.transaction())
            ThrowSqlError(m_db.lastError(), kAction);
    }
    ~TTransaction()
    {
        if (!m_done)
            m_db.rollback();
    }
    void Commit()
    {
        if (!m_db.commit())
            ThrowSqlError(m_db.lastError(), kAction);
        // Reached only when the commit succeeded; after a failed one the flag stays false and the
        // destructor still rolls back.
        m_done = true;
    }

private:
    QSqlDatabase &m_db;
    bool m_done = false;
};

bool HasControlCharacters(const QString &text) { return TPasswordHash::HasControlCharacters(text); }

// The code of a user as stored, found without regard to case.
QString ExistingUser(QSqlDatabase &db, const QString &code)
{
    // Returns the spelling held in the table, because the callers' later statements compare
    // COD_USUA exactly. With "ANA" stored, " ana " is trimmed, matches through UPPER and gives
    // back "ANA"; using the typed text in the UPDATE would change no row.
    QSqlQuery query = Run(db, QStringLiteral("SELECT COD_USUA FROM GN_USUAR WHERE UPPER(COD_USUA) = UPPER(?)"),
                          {code.trimmed()});
    if (!query.next())
        throw EDatabaseError(QStringLiteral("El usuario %1 no existe").arg(code.trimmed()));
    return query.value(0).toString();
}

void RequireCompany(QSqlDatabase &db, int company)
{
    QSqlQuery query = Run(db, QStringLiteral("SELECT COUNT(*) FROM gn_empre WHERE cod_empr = ?"), {company});
    if (!query.next() || query.value(0).toInt() == 0)
        throw EDatabaseError(QStringLiteral("La empresa %1 no existe").arg(company));
}

void RequireUserType(const QString &type)
{
    if (!IsUserType(type))
        throw EDatabaseError(
            QStringLiteral("El tipo de usuario \"%1\" no existe: use A (lee y graba) o C (consulta)").arg(type));
}

} // namespace

// The comparison is exact: "a" or "A " is refused.
bool IsUserType(const QString &type) { return type == QLatin1String("A") || type == QLatin1String("C"); }

void CheckUserPassword(const QString &password)
{
    if (password.isEmpty())
        throw EDatabaseError(QStringLiteral("La clave no puede estar vacía"));
    // QString counts UTF-16 units, so a character outside the basic plane counts as two of the
    // 200.
    if (password.size() > 200)
        throw EDatabaseError(QStringLiteral("La clave no puede tener más de 200 caracteres"));
    if (HasControlCharacters(password))
        throw EDatabaseError(QStringLiteral("La clave no puede tener caracteres de control"));
}

void AddUser(QSqlDatabase &db, const QString &code, const QString &name, const QString &password,
             const QString &userType, int company)
{
    // Upper-casing comes before the length check because it can lengthen a text: "ß" becomes "SS".
    // The 8 is thus measured on the code that is stored.
    const QString user = code.trimmed().toUpper();
    if (user.isEmpty() || user.size() > 8 || HasControlCharacters(user) || user.contains(QLatin1Char(' ')))
        throw EDatabaseError(QStringLiteral("El código de usuario \"%1\" no es válido: de 1 a 8 caracteres, sin "
                                            "espacios")
                                 .arg(code.trimmed()));
    if (name.size() > 60 || HasControlCharacters(name))
        throw EDatabaseError(QStringLiteral("El nombre del usuario no es válido: hasta 60 caracteres, sin caracteres "
                                            "de control"));
    RequireUserType(userType);
    CheckUserPassword(password);
    // From here on both checks and both inserts share one transaction, so a user is never stored
    // without the grant of its own company.
    TTransaction transaction(db);
    RequireCompany(db, company);
    // The new code is already in upper case, so only the stored side needs UPPER; "ana" is refused
    // when "Ana" exists.
    QSqlQuery exists = Run(db, QStringLiteral("SELECT COUNT(*) FROM GN_USUAR WHERE UPPER(COD_USUA) = ?"), {user});
    if (exists.next() && exists.value(0).toInt() > 0)
        throw EDatabaseError(QStringLiteral("El usuario %1 ya existe").arg(user));
    // Ends the read before the writes start on the same connection.
    exists.finish();
    // The salt and the hash are stored as hexadecimal text next to the iteration count, since
    // checking a password later needs all three.
    const TPasswordHash::TDigest digest = TPasswordHash::Make(password);
    Run(db,
        QStringLiteral("INSERT INTO GN_USUAR (COD_USUA, NOM_USUA, SAL_USUA, HAS_USUA, ITE_USUA, TIP_USUA, COD_EMPR) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?)"),
        {user, name, QString::fromLatin1(digest.salt.toHex()), QString::fromLatin1(digest.hash.toHex()),
         digest.iterations, userType, company});
    Run(db, QStringLiteral("INSERT INTO GN_USEMP (COD_USUA, COD_EMPR) VALUES (?, ?)"), {user, company});
    transaction.Commit();
    qCInfo(lcServer).noquote() << "user" << user << "of type" << userType << "added to company" << company;
}

void SetUserPassword(QSqlDatabase &db, const QString &code, const QString &password)
{
    // Refuses a bad password before the database is touched.
    CheckUserPassword(password);
    TTransaction transaction(db);
    const QString user = ExistingUser(db, code);
    const TPasswordHash::TDigest digest = TPasswordHash::Make(password);
    // Salt, hash and iterations change in a single statement: a new hash beside an old salt or
    // count would match no password.
    Run(db, QStringLiteral("UPDATE GN_USUAR SET SAL_USUA = ?, HAS_USUA = ?, ITE_USUA = ? WHERE COD_USUA = ?"),
        {QString::fromLatin1(digest.salt.toHex()), QString::fromLatin1(digest.hash.toHex()), digest.iterations, user});
    transaction.Commit();
    qCInfo(lcServer).noquote() << "password of user" << user << "changed";
}

void SetUserType(QSqlDatabase &db, const QString &code, const QString &userType)
{
    RequireUserType(userType);
    TTransaction transaction(db);
    const QString user = ExistingUser(db, code);
    Run(db, QStringLiteral("UPDATE GN_USUAR SET TIP_USUA = ? WHERE COD_USUA = ?"), {userType, user});
    transaction.Commit();
    qCInfo(lcServer).noquote() << "user" << user << "is now of type" << userType;
}

bool GrantCompany(QSqlDatabase &db, const QString &code, int company)
{
    TTransaction transaction(db);
    const QString user = ExistingUser(db, code);
    RequireCompany(db, company);
    QSqlQuery granted = Run(db, QStringLiteral("SELECT COUNT(*) FROM GN_USEMP WHERE COD_USUA = ? AND COD_EMPR = ?"),
                            {user, company});
    // A grant already present is not an error: the insert is skipped, the empty transaction is
    // committed, nothing is logged and the result is false.
    const bool already = granted.next() && granted.value(0).toInt() > 0;
    granted.finish();
    if (!already)
        Run(db, QStringLiteral("INSERT INTO GN_USEMP (COD_USUA, COD_EMPR) VALUES (?, ?)"), {user, company});
    transaction.Commit();
    if (!already)
        qCInfo(lcServer).noquote() << "user" << user << "granted company" << company;
    return !already;
}

bool RevokeCompany(QSqlDatabase &db, const QString &code, int company)
{
    TTransaction transaction(db);
    const QString user = ExistingUser(db, code);
    RequireCompany(db, company);
    QSqlQuery removed = Run(db, QStringLiteral("DELETE FROM GN_USEMP WHERE COD_USUA = ? AND COD_EMPR = ?"),
                            {user, company});
    // Read before finish(), which makes the query inactive; an inactive query reports -1 and the
    // removal would then look like no change. Zero rows means that the user did not have the
    // grant.
    const bool changed = removed.numRowsAffected() > 0;
    removed.finish();
    transaction.Commit();
    if (changed)
        qCInfo(lcServer).noquote() << "user" << user << "no longer granted company" << company;
    return changed;
}

QList<TUserSummary> ListUsers(QSqlDatabase &db)
{
    QList<TUserSummary> users;
    QSqlQuery query = Run(db, QStringLiteral(
                                  "SELECT COD_USUA, NOM_USUA, TIP_USUA, COD_EMPR FROM GN_USUAR ORDER BY COD_USUA"));
    // The rows are read whole before any grant is looked up, so the two reads are not open
    // together on the connection. The last field, the granted list, starts empty and is filled by
    // the second loop.
    while (query.next())
        users.append({query.value(0).toString(),
                      query.value(1).toString(),
                      query.value(2).toString().trimmed(),
                      query.value(3).toInt(),
                      {}});
    query.finish();
    for (TUserSummary &user : users) {
        // One query for each user: 20 users cost 21 queries in all. A user without grants keeps an
        // empty list.
        QSqlQuery grants = Run(db, QStringLiteral("SELECT COD_EMPR FROM GN_USEMP WHERE COD_USUA = ? ORDER BY COD_EMPR"),
                               {user.code});
        while (grants.next())
            user.granted.append(grants.value(0).toInt());
    }
    return users;
}
