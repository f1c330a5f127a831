#pragma once

#include "IAppServer.h"

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>

class TSqlConnection;

// Clerk processes for the reliability tests: started with a session (the password goes through
// the environment, never the command line) and read back line by line.
namespace ClerkRun {

// A started clerk (tests/reliability/clerk.cpp) on `session` with the clerk's own options.
std::unique_ptr<QProcess> Start(const TSessionInfo &session, const QStringList &options);
// The JSON lines a clerk printed; a line that is not JSON fails the calling test.
QList<QJsonObject> Lines(const QByteArray &output);

// Every row of NM_DLICT of the session's company (or those matching `where`), read through a
// fresh application server of `session` and its read-only provider, by column name.
QList<QVariantMap> TableRows(const TSessionInfo &session, const QString &where = QString());
// A digest of every value of every row of `table`, in key order, read straight from the database:
// equal digests, equal tables.
QString TableDigest(const TSessionInfo &session, const QString &table = QStringLiteral("NM_DLICT"));

// Company 1's employees with an active contract, whose records the clerks of a run share, and
// the condition that finds their rows.
extern const QList<int> kEmployees;
QString EmployeesWhere();

// A positive whole number from the environment variable `name`, else `fallback`.
int Setting(const char *name, int fallback);
// SQLite's integrity check of the database behind `connection`: "ok", its first complaint, or
// why the check could not run.
QString IntegrityCheck(TSqlConnection &connection);

} // namespace ClerkRun
