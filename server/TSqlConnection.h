#pragma once

#include "Schema.h"
#include "TConnectionSettings.h"
#include "TWaitWatchdog.h"

#include <QCache>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <functional>
#include <memory>

struct sqlite3_stmt;
class TPostgresWriter;

// One uniquely named Qt SQL connection of the application server, removed again on destruction.
// Keeps the prepared statements it has run, one per statement text, for reuse. On PostgreSQL a
// connection lost during one request is opened again at the start of the next (EnsureOpen), and
// every request waits on the server at most the settings' bound (Waiting, TWaitWatch).
class TSqlConnection {
public:
    // Opens at once; EDatabaseError when it cannot (without the password in the text).
    explicit TSqlConnection(const TConnectionSettings &settings);
    ~TSqlConnection();
    TSqlConnection(const TSqlConnection &) = delete;
    TSqlConnection &operator=(const TSqlConnection &) = delete;

    TSqlDialect Dialect() const { return m_settings.dialect; }
    QSqlDatabase &Database() { return m_db; }
    const QString &Secret() const { return m_settings.password; }

    // Reopens a connection that was lost on an earlier request (once; EDatabaseError if that fails).
    void EnsureOpen();
    // A statement found the connection lost; the next EnsureOpen opens it again.
    bool Lost() const { return m_lost; }
    // Another connection to the same server was lost: this one is opened again before its next use.
    void MarkLost() { m_lost = true; }
    // Runs after every opening, this one included when the connection is open already: what a
    // connection needs of its own (an authorizer, views) is set up again after a reopen. Its
    // error closes the connection again.
    void SetOnOpen(std::function<void(QSqlDatabase &)> onOpen);
    // Sees a failed statement's error before Fail throws its own: it may throw a clearer one.
    void SetOnError(std::function<void(const QSqlError &)> onError) { m_onError = std::move(onError); }
    // Lending the connection to another thread (a pool's): the thread that used it last lets it
    // go, then the thread that takes it over adopts it, one thread at a time (Qt SQL's drivers
    // belong to one thread; ours keep no events or timers of their own).
    void LetGo();
    void Adopt();
    // Counts the openings: a change tells that the database session is a new one.
    quint64 Generation() const { return m_generation; }

    // A request on the connection: while the result lives, a PostgreSQL server that gives no sign
    // of progress for longer than the bound has the connection cut, and the request fails with a
    // clear message instead of hanging.
    [[nodiscard]] TWaitWatch::TBusy Waiting() { return TWaitWatch::TBusy(m_watch.get()); }
    // Rows of a long read arrive: the bound counts again from now.
    void KeepWaiting()
    {
        if (m_watch)
            m_watch->Progress();
    }

    // The prepared statement for `sql`, prepared on first use.
    QSqlQuery &Prepared(const QString &sql, bool forwardOnly = true);
    // Runs a writing statement of the server's own with `values` bound by position and returns
    // the rows it changed; a failure throws through Fail. On SQLite straight through SQLite,
    // prepared on first use and bound as the driver binds, failing with the driver's own error
    // (the driver's binding by position costs more than the whole INSERT of a record); on
    // PostgreSQL straight through libpq the same way (TPostgresWriter).
    int ExecuteDirect(const QString &sql, const QVariantList &values, const QString &action);
    // SQLite: the statement of `sql` straight from SQLite, prepared on first use and kept, reset;
    // nullptr on another database. Fail with the driver's error when it does not prepare.
    sqlite3_stmt *Direct(const QString &sql);
    // Binds `value` at `place` (1-based) of a Direct statement as the SQLite driver binds it;
    // Fail with the driver's error when SQLite refuses it.
    void BindDirect(sqlite3_stmt *statement, int place, const QVariant &value, const QString &action);
    // The error the SQLite driver gives for a step of `statement` that answered `result`; the
    // statement is reset.
    static QSqlError SqliteStepError(sqlite3_stmt *statement, int result);
    // Runs a statement without keeping it.
    void Exec(const QString &sql, const QString &action);

    void Begin();
    void Commit();
    void Rollback() noexcept;

    // Throws the error of a failed statement: a lost connection is remembered for EnsureOpen.
    [[noreturn]] void Fail(const QSqlError &error, const QString &action);

private:
    void Open();
    // SQLite: the file must be an SQLite database; new ones are built by TNewSqliteFile.
    void CheckSqliteFile() const;
    void Close();
    // SQLite's writer: follows the write-ahead log's size at each commit, for TrimLog.
    void FollowLog();
    void TrimLog() noexcept;
    bool LooksLost(const QSqlError &error) const;
    void DropStatements();
    // Fail with the driver's error when SQLite refused to bind a value (`bound`).
    void CheckBound(sqlite3_stmt *statement, int bound, const QString &action);

    TConnectionSettings m_settings;
    QString m_name;
    QSqlDatabase m_db;
    bool m_lost = false;
    quint64 m_generation = 0;
    qint64 m_logBytes = 0;          // SQLite's write-ahead log after the last commit
    qint64 m_logFrameBytes = 0;     // a frame of it, with its page
    int m_autoCheckpointFrames = 0; // SQLite's own checkpoint from this many frames
    std::function<void(QSqlDatabase &)> m_onOpen;
    std::function<void(const QSqlError &)> m_onError;
    // Prepared statements by text, the least recently used given back first when too many are
    // kept: a text run once (a lookup with its code in the text) does not push out the ones run
    // again and again.
    struct TDirectStatement {
        explicit TDirectStatement(sqlite3_stmt *statement) : handle(statement) {}
        ~TDirectStatement();
        TDirectStatement(const TDirectStatement &) = delete;
        TDirectStatement &operator=(const TDirectStatement &) = delete;
        sqlite3_stmt *handle;
    };
    QCache<QString, QSqlQuery> m_statements;
    QCache<QString, TDirectStatement> m_direct;        // ExecuteDirect's statements
    std::unique_ptr<TPostgresWriter> m_postgresWriter; // ExecuteDirect's on PostgreSQL
    std::shared_ptr<TWaitWatch> m_watch;               // PostgreSQL with a bound only
};

// Rolls the transaction back unless Commit was called: every early exit undoes the work.
class TTransactionGuard {
public:
    explicit TTransactionGuard(TSqlConnection &connection) : m_connection(connection) { m_connection.Begin(); }
    ~TTransactionGuard()
    {
        if (!m_done)
            m_connection.Rollback();
    }
    TTransactionGuard(const TTransactionGuard &) = delete;
    TTransactionGuard &operator=(const TTransactionGuard &) = delete;
    void Commit()
    {
        m_connection.Commit();
        m_done = true;
    }

private:
    TSqlConnection &m_connection;
    bool m_done = false;
};
