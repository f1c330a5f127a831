#pragma once

#include <QSqlDatabase>
#include <QString>

class TSqlConnection;

// Who may see what on a PostgreSQL database of the application server.
//
// The server's own account owns the tables and writes (it must own them, or have BYPASSRLS: row
// security shows every other role at most what the read-only role sees). Client statements (the
// read-only providers) run under a separate LOGIN role, the reader: it holds SELECT on the
// module's tables (NM_DLICT, BI_EMPLE, NM_CONTR, gn_empre) and on its own row of GN_LECTU only,
// never on the users (GN_USUAR), the grants (GN_USEMP), the notes or the program entries, and is
// neither a superuser, nor BYPASSRLS, nor a member of the owner (so no SET ROLE or
// set_config('role', ...) can lift it).
//
// Every table has row-level security; the module's tables have one policy:
//   company column = (SELECT L.COD_EMPR FROM GN_LECTU L)
// GN_LECTU (unlogged: PID_LECT, TOK_LECT, COD_EMPR) holds, per reader backend, the company the
// server reads for. Only the owner writes it; the reader may read it, and its own policy shows a
// backend only its own row: PID_LECT = pg_backend_pid() and TOK_LECT = the connection's setting
// brovan.lectura, a random token the server sets on the connection when it opens. So what a
// client statement sees is keyed to what the server recorded for the connection it runs on. No
// setting a statement changes widens it: a changed token matches no row (and the statement's
// changes are rolled back with its read-only transaction anyway), and a backend without a row,
// or with one left by an earlier backend of the same process id, sees no rows at all. The server
// records the row before every client statement whose company differs from the last one it
// recorded for that connection.
//
// Privileges needed by Secure: the owner of the tables (CREATE on their schema); to create the
// reader role, CREATEROLE (or a superuser); otherwise the reader must exist already.
namespace PostgresSecurity {

// The reader of a database when nothing else names one: "<database>_lector".
QString DefaultReaderRole(const QString &databaseName);

struct TReader {
    QString role;       // empty: DefaultReaderRole of the current database
    QString password;   // set on the role when given (sent as a SCRAM verifier, never in clear)
    bool create = true; // create the role when it does not exist
};

// Sets up the reader's grants, the session table and the policies on a database
// that has the schema, in one transaction; again on a secured database it brings everything back
// to this state. Returns the reader's role name. EDatabaseError with the reason: a role that
// would bypass the policies is refused.
QString Secure(QSqlDatabase &db, const TReader &reader);

// The identity of a reader connection's backend, as the policies see it.
struct TBackend {
    int pid = 0;
    QString token;
};
// Gives a newly opened reader connection its token (outside any transaction) and reads its
// backend's process id.
TBackend Identify(TSqlConnection &reader);

// Records, through the owner's connection, that `backend` reads for `company`.
void Record(TSqlConnection &owner, const TBackend &backend, int company);
// Forgets the backend (its connection is closing). Never throws.
void Forget(TSqlConnection &owner, const TBackend &backend) noexcept;

} // namespace PostgresSecurity
