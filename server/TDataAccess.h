#pragma once

#include "DataPacket.h"
#include "IAppServer.h"
#include "TPostgresPipeline.h"
#include "TReaderConnection.h"
#include "TSqlConnection.h"

#include <QCache>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// The database side of one application server instance: the connection that writes, and the way
// client statements are read. Client statements always run read-only, on a TReaderConnection,
// and see only the module's tables, and of those only the rows of the company they are read for;
// on PostgreSQL that connection is opened at the first client statement, and each statement runs
// inside a READ ONLY transaction that is always rolled back (which also undoes any setting the
// statement changed).
class TDataAccess {
public:
    // Opens the connections of the session. EDatabaseError for an unknown protocol or a failure.
    explicit TDataAccess(const TSessionInfo &session);
    explicit TDataAccess(const TConnectionSettings &settings);
    ~TDataAccess();
    TDataAccess(const TDataAccess &) = delete;
    TDataAccess &operator=(const TDataAccess &) = delete;

    TSqlDialect Dialect() const { return m_writer->Dialect(); }
    // Lending the connections to another thread: see TSqlConnection::LetGo and Adopt.
    void LetGo();
    void Adopt();
    // The read-write connection, made ready for a request (reconnected if it was lost).
    TSqlConnection &Writer();
    // A request of the server's own on the read-write connection: its waits are bounded.
    [[nodiscard]] TWaitWatch::TBusy Waiting() { return m_writer->Waiting(); }

    // Runs one client statement read-only with its parameters bound by name and returns every row,
    // typed by the columns' declared types. The statement sees the rows of `company` only; one
    // that reads anything else is refused. Only queries (SELECT, WITH, VALUES) are taken.
    TDataPacket ReadOnlyFetch(const QString &statement, const QList<TParamValue> &params, int company);
    // The same read, its rows handed to `sink` in batches while it reads (all at the end when a
    // column is an expression, typed by its values).
    void ReadOnlyFetchInto(const QString &statement, const QList<TParamValue> &params, int company, IFetchSink &sink);

private:
    // A client statement as it runs: its single statement and the names of its placeholders.
    // Its result columns are learnt at its first run: the schema does not change under a server.
    struct TParsedStatement {
        QString sql;
        QStringList placeholders;
        bool columnsKnown = false;
        QList<TColumnDef> columns;
        QList<bool> typed; // false: an expression, typed by its values at each read
        // PostgreSQL: the columns' type oids, whether every one is read straight from libpq, and
        // the text with $k placeholders.
        QList<int> postgresTypes;
        bool postgresDirect = false;
        QString positionalSql;
        QByteArray positionalUtf8;
    };
    static constexpr qsizetype kBatchRows = 2048;
    TParsedStatement &Parsed(const QString &statement);
    // The connection of client statements, made ready to read for `company`.
    TSqlConnection &Reader(int company);
    void MarkReaderLost();
    // Reads into `packet`, or hands the rows to `receiver` in batches (and the columns, known
    // before the rows or after them, to `columns`).
    void Read(const QString &statement, const QList<TParamValue> &params, int company, TDataPacket &packet,
              const std::function<void(QList<QVariantList> &&)> *receiver,
              const std::function<void(const QList<TColumnDef> &)> &columns = {});
    void ReadAll(QSqlQuery &query, TSqlConnection &connection, TParsedStatement &parsed, TDataPacket &packet,
                 const std::function<void(QList<QVariantList> &&)> *receiver,
                 const std::function<void(const QList<TColumnDef> &)> &columns);
    // SQLite, straight through SQLite: binds the placeholders by name (false, binding nothing,
    // when the statement's parameters are not those names one each) and reads every row.
    static bool BindByName(sqlite3_stmt *stmt, TSqlConnection &connection, const TParsedStatement &parsed,
                           const QVariantList &values);
    // PostgreSQL, straight through libpq in one round trip (TPostgresPipeline), learning the
    // columns at the first run; false, having read nothing into `packet`, when a column is of a
    // kind the driver alone reads, or not of the kind learnt before.
    bool ReadPostgres(TSqlConnection &connection, TParsedStatement &parsed, const QList<QByteArray> &values,
                      TDataPacket &packet, const std::function<void(QList<QVariantList> &&)> *receiver,
                      const std::function<void(const QList<TColumnDef> &)> &columns);
    // SQLite: the columns of `stmt`'s result as the SQLite driver describes them.
    static void LearnSqliteColumns(sqlite3_stmt *stmt, TParsedStatement &parsed);
    static void ReadDirect(sqlite3_stmt *stmt, TSqlConnection &connection, const TParsedStatement &parsed,
                           TDataPacket &packet, const std::function<void(QList<QVariantList> &&)> *receiver,
                           const std::function<void(const QList<TColumnDef> &)> &columns);

    // The same texts come again and again (a lookup per record shown): each is parsed once. Bounded,
    // the least recently used going first: a text run once does not push out the ones run often.
    QCache<QString, TParsedStatement> m_parsed{256};

    TConnectionSettings m_settings;
    std::unique_ptr<TSqlConnection> m_writer;
    std::unique_ptr<TReaderConnection> m_reader;
    TPostgresPipeline m_pipeline; // of the reader connection
};
