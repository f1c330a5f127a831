#pragma once

#include <QSqlDatabase>
#include <QString>

// A new SQLite database file, made so that no one else can read it and so that it is either
// there complete or not at all. The database is built in a temporary file of the same folder
// (mode 0600, created exclusively, never through a symbolic link), and only a complete one is
// renamed into place, never over anything already there; folders that have to be made for it
// get mode 0700. A creation that fails or is interrupted leaves no file under the name asked
// for, so a later attempt can start again.
class TNewSqliteFile {
public:
    // EDatabaseError when `file` already exists (even as a dangling symbolic link or an empty
    // file) or its folder or the temporary file cannot be made.
    explicit TNewSqliteFile(const QString &file);
    // Without Commit, removes the temporary file.
    ~TNewSqliteFile();
    TNewSqliteFile(const TNewSqliteFile &) = delete;
    TNewSqliteFile &operator=(const TNewSqliteFile &) = delete;

    // The open connection to the temporary file, to build the database on.
    QSqlDatabase &Database() { return m_db; }
    // Closes the database (in WAL mode from then on) and gives it its name. EDatabaseError when
    // something took the name meanwhile.
    void Commit();

    // Makes the missing folders of `folder` with mode 0700. EDatabaseError when it cannot.
    static void MakePrivateFolders(const QString &folder);

private:
    void Close();
    void RemoveTemporary();

    QString m_file;
    QString m_temporary;
    QString m_connectionName;
    QSqlDatabase m_db;
    bool m_done = false;
};
