#pragma once

#include <QByteArray>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

struct sqlite3;

// What client statements may read on SQLite, enforced on the read-only connection they run on.
//
// The database file is attached a second time to that connection, under a schema name drawn at
// random per connection and never shown to a client. For every module table with a company
// column a temporary view of the table's own name ("NM_DLICT", ...) shows only the session
// company's rows of that attached copy:
//   CREATE TEMP VIEW NM_DLICT AS SELECT * FROM "<random>".NM_DLICT WHERE +COD_EMPR = brovan_empresa()
// (a filter that leaves the choice of index to the statement itself, which names the company
// when it looks a few rows up)
// Unqualified names find the temporary views first, so the module's statements read through
// them unchanged. brovan_empresa() is a function of this connection that answers the company
// the server set last (SetCompany, before each statement).
//
// An authorizer (sqlite3_set_authorizer) then allows a client statement only: SELECT (also
// recursive), functions other than extension loading, reads of those views, and reads of the
// attached tables from inside the view of the same name. Everything else is refused while the
// statement is prepared: any read of the tables in "main" (the users, the grants, the notes, the
// program entries and the module's own tables alike, so no CTE, UNION, subquery or alias reaches
// them; a read that SQLite names without its schema, as it does for COUNT(*), is refused when it
// names any table of the file), the schema tables (sqlite_master, sqlite_temp_master), PRAGMA
// statements and the pragma
// functions (their virtual tables cannot be built), ATTACH, DETACH, transactions and every
// statement that would create, change or drop anything, temporary objects included.
//
// Statements of the server itself run on the other, read-write connection, without a guard.
class TSqliteReaderGuard {
public:
    TSqliteReaderGuard();
    ~TSqliteReaderGuard();
    TSqliteReaderGuard(const TSqliteReaderGuard &) = delete;
    TSqliteReaderGuard &operator=(const TSqliteReaderGuard &) = delete;

    // Sets the guard up on a newly opened read-only connection to `file` (again after a reopen).
    // EDatabaseError when it cannot.
    void Install(QSqlDatabase &db, const QString &file);
    // Removes the authorizer and the function from the connection (before it closes).
    void Uninstall() noexcept;

    void SetCompany(int company) { m_company = company; }
    int Company() const { return m_company; }

    // SQLite's answer to a refused statement (SQLITE_AUTH).
    static bool IsRefusal(const QString &nativeErrorCode);

private:
    static int Authorize(void *guard, int action, const char *a, const char *b, const char *schema, const char *source);
    int Decide(int action, const char *a, const char *b, const char *schema, const char *source) const;

    sqlite3 *m_handle = nullptr;
    QString m_alias;
    QByteArray m_aliasName;           // the same, as SQLite names the schema
    QList<QByteArray> m_guardedNames; // the tables behind a view, as named in the schema (ASCII)
    QStringList m_tables;             // every table and view of the database file, in lower case
    int m_company = 0;
};
