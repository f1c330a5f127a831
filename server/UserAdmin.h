#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>

// The users of the application server and the companies granted to them, kept without SQL of
// the caller's (brovan-admin, the demo data). Every function works on a connection of the
// database's owner, applies its change in one transaction and throws EDatabaseError with a
// clear Spanish message for an unknown user or company or a value it refuses.

// The user types: "A" may read and write; "C" (consultation) only reads.
bool IsUserType(const QString &type);

// EDatabaseError unless `password` can be a user's password: not empty, at most 200 characters,
// no control characters (NUL included). Blanks are fine: the server reads the credential text of
// the company change with the password between its first and last blank.
void CheckUserPassword(const QString &password);

// Adds a user with its own company, which is also granted to it; the password is stored as a
// salted PBKDF2 digest. User codes are 1 to 8 characters without blanks (the records keep the
// creator's code in 8).
void AddUser(QSqlDatabase &db, const QString &code, const QString &name, const QString &password,
             const QString &userType, int company);
void SetUserPassword(QSqlDatabase &db, const QString &code, const QString &password);
void SetUserType(QSqlDatabase &db, const QString &code, const QString &userType);
// True when the grant was added (false: the user had it already).
bool GrantCompany(QSqlDatabase &db, const QString &code, int company);
// True when the grant was removed (false: the user did not have it).
bool RevokeCompany(QSqlDatabase &db, const QString &code, int company);

struct TUserSummary {
    QString code;
    QString name;
    QString type;
    int company = 0;
    QList<int> granted;
};
QList<TUserSummary> ListUsers(QSqlDatabase &db);
