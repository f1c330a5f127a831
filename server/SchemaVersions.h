#pragma once

#include "Schema.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>

// Versions of the schema. Version 1 is the base schema (BaseSchemaStatements); each later version
// is one numbered step. The database records its version in GN_VERSI. A database is created at the
// current version (CreateSchema); one of an earlier version is brought up to it by applying the
// steps it lacks, in order, inside one transaction (UpgradeDatabase), and is not served before.
// A new version is one more entry at the end of SchemaSteps(), for both dialects.
struct TSchemaStep {
    int version = 0; // the version a database has once the step is applied
    QString summary; // what the step brings, for the upgrade's report
    std::function<QStringList(TSqlDialect)> statements;
};

// The statements of version 1: its tables (every table of version 1 in SchemaTables) and the
// record of its version, as databases of that version were made. A later step that alters one
// of those tables must leave these statements in their first form (the step adds the change).
QStringList BaseSchemaStatements(TSqlDialect dialect);

// Every step after the base, in order: 2 the companies each user may use (GN_USEMP), 3 the change
// history of the records (GN_CAMBI, TChangeHistory).
const QList<TSchemaStep> &SchemaSteps();
int CurrentSchemaVersion();

// The version of the database: GN_VERSI's, or for a database made before versions were recorded,
// 2 when it has the grants table and 1 otherwise; 0 for a database without our tables.
// EDatabaseError when it cannot be read.
int DatabaseSchemaVersion(QSqlDatabase &db);

// EDatabaseError unless the database is at `current`: a newer one needs a newer program, an
// older one an upgrade first (the message says how).
void CheckSchemaVersion(QSqlDatabase &db, int current = CurrentSchemaVersion());

struct TSchemaUpgrade {
    int from = 0;
    int to = 0;
    QStringList applied; // the summaries of the steps applied, in order
};

// Applies the steps of `steps` after the database's version, in order, and records the last
// one's version, all in one transaction: a step that fails leaves the database exactly as it was
// (EDatabaseError naming the step). A database of a version later than the last step is refused.
TSchemaUpgrade UpgradeDatabase(QSqlDatabase &db, const QList<TSchemaStep> &steps = SchemaSteps());
