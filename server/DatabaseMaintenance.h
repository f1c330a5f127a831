#pragma once

#include "SchemaVersions.h"
#include "TConnectionSettings.h"

#include <QString>

// What an administrator does to a whole database, apart from serving it: upgrading its schema
// and backing it up.
namespace DatabaseMaintenance {

// Opens the database the settings name and applies the schema steps it lacks (UpgradeDatabase).
// EDatabaseError on failure, with the database left as it was.
TSchemaUpgrade Upgrade(const TConnectionSettings &settings);

// Copies the live SQLite database `source` into the new file `destination` with SQLite's online
// backup: one consistent picture of the database as of the copy's start, taken while clerks go
// on posting (their commits wait at most the busy timeout; none is lost or half copied). The copy
// is written beside the destination and renamed into place once complete and checked, so a
// failed backup leaves no file behind. EDatabaseError when the source is not an SQLite database,
// the destination exists, or the copy fails.
void BackupSqlite(const QString &source, const QString &destination);

} // namespace DatabaseMaintenance
