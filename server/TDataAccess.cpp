#include "TDataAccess.h"

#include "Exceptions.h"
#include "SqlText.h"
#include "TValueCodec.h"

#include <QCoreApplication>
#include <QHash>
#include <QSqlField>
#include <QSqlRecord>
#include <QSqlResult>
#include <functional>
#include <sqlite3.h>
#include <utility>
#include <vector>

namespace {

// PostgreSQL type oids of the columns a client can meet.
TColumnDef PostgresColumn(const QSqlField &field)
{
    TColumnDef def;
    def.name = field.name();
    const int length = field.length() > 0 ? field.length() : 0;
    switch (field.typeID()) {
    case 16:
        def.type = TFieldType::Boolean;
        break;
    case 17:
        def.type = TFieldType::Blob;
        break;
    case 20:
        def.type = TFieldType::LargeInt;
        break;
    case 21:
        def.type = TFieldType::Smallint;
        break;
    case 23:
        def.type = TFieldType::Integer;
        break;
    case 700:
    case 701:
    case 1700:
        def.type = TFieldType::Float;
        break;
    case 1082:
    case 1114:
    case 1184:
        def.type = TFieldType::DateTime;
        break;
    case 1042:
        def.type = TFieldType::String;
        def.size = length;
        def.fixed = true;
        break;
    case 1043:
        def.type = TFieldType::String;
        def.size = length;
        break;
    default:
        def.type = TFieldType::String;
        break;
    }
    return def;
}

const TColumnSpec *SchemaColumn(const QSqlField &field)
{
    if (!field.tableName().isEmpty()) {
        if (const TTableSpec *table = FindTable(field.tableName())) {
            if (const TColumnSpec *column = table->FindColumn(field.name()))
                return column;
        }
    }
    // Same-named columns share one type throughout the schema.
    for (const TTableSpec &table : SchemaTables()) {
        if (const TColumnSpec *column = table.FindColumn(field.name()))
            return column;
    }
    return nullptr;
}

// Ends the READ ONLY transaction of a PostgreSQL read whatever happens.
class TReadOnlyTransaction {
public:
    explicit TReadOnlyTransaction(TSqlConnection &connection) : m_connection(connection)
    {
        m_connection.Exec(QStringLiteral("START TRANSACTION READ ONLY"), QStringLiteral("iniciar la lectura"));
    }
    ~TReadOnlyTransaction()
    {
        if (m_connection.Database().isOpen()) {
            QSqlQuery rollback(m_connection.Database());
            rollback.exec(QStringLiteral("ROLLBACK"));
        }
    }
    TReadOnlyTransaction(const TReadOnlyTransaction &) = delete;
    TReadOnlyTransaction &operator=(const TReadOnlyTransaction &) = delete;

private:
    TSqlConnection &m_connection;
};


// A typed column's value as read by the driver, in its wire kind. Values that already are of the
// wire kind (or an integer read as a 64-bit one) are taken as they are: no conversion and no copy
// per cell of a large read. Building a local QDateTime asks the C library for the zone each time;
// dates repeat a lot in a result, so each distinct text is converted once (`dates`).
QVariant TypedValue(QVariant &&value, TFieldType type, QHash<QString, QVariant> &dates)
{
    if (value.isNull())
        return QVariant();
    const int id = value.typeId();
    if ((type == TFieldType::Smallint || type == TFieldType::Integer) && id == QMetaType::LongLong)
        return QVariant(int(*static_cast<const qlonglong *>(value.constData())));
    if ((type == TFieldType::String && id == QMetaType::QString) ||
        (type == TFieldType::Float && id == QMetaType::Double) ||
        ((type == TFieldType::Smallint || type == TFieldType::Integer) && id == QMetaType::Int) ||
        (type == TFieldType::LargeInt && id == QMetaType::LongLong))
        return std::move(value);
    if (type == TFieldType::DateTime && id == QMetaType::QString) {
        const QString text = value.toString();
        auto found = dates.constFind(text);
        if (found == dates.constEnd())
            found = dates.insert(text, TValueCodec::ToClient(value, TFieldType::DateTime));
        return found.value();
    }
    return TValueCodec::ToClient(value, type);
}

// The statement the SQLite driver runs for `query`, or null when the driver is not that one.
sqlite3_stmt *SqliteStatement(const QSqlQuery &query)
{
    const QSqlResult *result = query.result();
    if (!result)
        return nullptr;
    const QVariant handle = result->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3_stmt*") != 0)
        return nullptr;
    return *static_cast<sqlite3_stmt *const *>(handle.constData());
}

QString SqliteText(sqlite3_stmt *stmt, int i)
{
    return QString(reinterpret_cast<const QChar *>(sqlite3_column_text16(stmt, i)),
                   sqlite3_column_bytes16(stmt, i) / qsizetype(sizeof(QChar)));
}

// A cell of the current row exactly as the SQLite driver's value() gives it.
QVariant SqliteRawValue(sqlite3_stmt *stmt, int i)
{
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, i)), sqlite3_column_bytes(stmt, i));
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(stmt, i)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt, i));
    case SQLITE_NULL:
        return QVariant(QMetaType::fromType<QString>());
    default:
        return SqliteText(stmt, i);
    }
}

// Rows as a read collects them: handed on in batches of `batchRows` when there is a receiver,
// kept together otherwise.
struct TRowBatches {
    QList<QVariantList> rows;
    qsizetype batchRows = 0;
    const std::function<void(QList<QVariantList> &&)> *receiver = nullptr;

    void FlushIfFull()
    {
        if (receiver && rows.size() >= batchRows)
            Flush();
    }
    void Flush()
    {
        (*receiver)(std::exchange(rows, {}));
        rows.reserve(batchRows);
    }
};

// The rows of a SQLite statement the driver has run, read straight from SQLite: the driver's
// value() copies every cell through its row cache, which costs several times the read itself on
// a large result. The driver has already stepped to the first row (`hasRow`). A failing step
// gives the error the driver itself would report.
QSqlError ReadSqliteRows(sqlite3_stmt *stmt, bool hasRow, const QList<bool> &typed,
                         const std::vector<TFieldType> &types, TRowBatches &out)
{
    QList<QVariantList> &rows = out.rows;
    const int count = int(types.size());
    QHash<QString, QVariant> dates;
    QHash<QByteArray, QVariant> textDates;
    while (hasRow) {
        QVariantList row;
        row.reserve(count);
        for (int i = 0; i < count; ++i) {
            const int kind = sqlite3_column_type(stmt, i);
            if (typed[i]) {
                const TFieldType type = types[i];
                if (kind == SQLITE_INTEGER && (type == TFieldType::Smallint || type == TFieldType::Integer)) {
                    row.append(QVariant(int(sqlite3_column_int64(stmt, i))));
                    continue;
                }
                if (kind == SQLITE_INTEGER && type == TFieldType::LargeInt) {
                    row.append(QVariant(qlonglong(sqlite3_column_int64(stmt, i))));
                    continue;
                }
                if (kind == SQLITE_FLOAT && type == TFieldType::Float) {
                    row.append(QVariant(sqlite3_column_double(stmt, i)));
                    continue;
                }
                if (kind == SQLITE_TEXT && type == TFieldType::String) {
                    row.append(QVariant(SqliteText(stmt, i)));
                    continue;
                }
                if (kind == SQLITE_TEXT && type == TFieldType::DateTime) {
                    // Looked up by SQLite's own bytes: a repeated date costs no text of its own.
                    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(
                                                                         sqlite3_column_text(stmt, i)),
                                                                     sqlite3_column_bytes(stmt, i));
                    auto found = textDates.constFind(bytes);
                    if (found == textDates.constEnd()) {
                        const QByteArray key(bytes.constData(), bytes.size()); // before the text is read again
                        found = textDates.insert(key, TypedValue(SqliteRawValue(stmt, i), type, dates));
                    }
                    row.append(found.value());
                    continue;
                }
                row.append(TypedValue(SqliteRawValue(stmt, i), type, dates));
            } else {
                row.append(SqliteRawValue(stmt, i));
            }
        }
        rows.append(std::move(row));
        out.FlushIfFull();

        const int res = sqlite3_step(stmt);
        switch (res) {
        case SQLITE_ROW:
            break;
        case SQLITE_DONE:
            sqlite3_reset(stmt);
            hasRow = false;
            break;
        default: {
            // SQLITE_ERROR and SQLITE_CONSTRAINT tell their real cause only through the reset.
            const bool resetFirst = res == SQLITE_ERROR || res == SQLITE_CONSTRAINT;
            const int code = resetFirst ? sqlite3_reset(stmt) : res;
            const QSqlError error(QCoreApplication::translate("QSQLiteResult", "Unable to fetch row"),
                                  QString(reinterpret_cast<const QChar *>(sqlite3_errmsg16(sqlite3_db_handle(stmt)))),
                                  QSqlError::ConnectionError, QString::number(code));
            if (!resetFirst)
                sqlite3_reset(stmt);
            return error;
        }
        }
    }
    return QSqlError();
}

} // namespace

TDataAccess::TDataAccess(const TSessionInfo &session) : TDataAccess(TConnectionSettings::FromSession(session)) {}

TDataAccess::TDataAccess(const TConnectionSettings &settings) : m_settings(settings)
{
    m_writer = std::make_unique<TSqlConnection>(settings);
    if (settings.dialect == TSqlDialect::SQLite) {
        // A database of an earlier version gets what this one needs before anyone reads it.
        UpgradeSchema(m_writer->Database());
        m_reader = std::make_unique<TReaderConnection>(settings);
    }
}

TDataAccess::~TDataAccess()
{
    if (m_reader)
        m_reader->Release(*m_writer);
}

void TDataAccess::MarkReaderLost()
{
    if (m_reader)
        m_reader->Connection().MarkLost();
}

TSqlConnection &TDataAccess::Writer()
{
    // Both connections go to one server: when one was found lost, the other is most likely dead
    // as well, and is opened again before it fails a request of its own.
    if (m_writer->Lost())
        MarkReaderLost();
    m_writer->EnsureOpen();
    return *m_writer;
}

TDataAccess::TParsedStatement &TDataAccess::Parsed(const QString &statement)
{
    auto found = m_parsed.find(statement);
    if (found != m_parsed.end())
        return found.value();
    // Throws for a text that is not one statement: nothing is kept of it.
    TParsedStatement parsed;
    parsed.sql = SqlText::SingleStatement(statement, Dialect());
    SqlText::RequireQuery(parsed.sql, Dialect());
    parsed.placeholders = SqlText::PlaceholderNames(parsed.sql, Dialect());
    if (m_parsed.size() >= 256)
        m_parsed.clear();
    return m_parsed.insert(statement, parsed).value();
}

TSqlConnection &TDataAccess::Reader(int company)
{
    if (!m_reader)
        m_reader = std::make_unique<TReaderConnection>(m_settings);
    if (m_reader->Connection().Lost())
        m_writer->MarkLost();
    // The owner first: opening it again marks the reader for opening again too.
    TSqlConnection &owner = Writer();
    return m_reader->PrepareFor(company, owner);
}

TDataPacket TDataAccess::ReadOnlyFetch(const QString &statement, const QList<TParamValue> &params, int company)
{
    TDataPacket packet;
    Read(statement, params, company, packet, nullptr);
    return packet;
}

void TDataAccess::ReadOnlyFetchInto(const QString &statement, const QList<TParamValue> &params, int company,
                                    IFetchSink &sink)
{
    const std::function<void(QList<QVariantList> &&)> receiver = [&](QList<QVariantList> &&rows) {
        sink.Rows(std::move(rows));
    };
    TDataPacket packet;
    Read(statement, params, company, packet, &receiver,
         [&](const QList<TColumnDef> &columns) { sink.Columns(columns); });
    if (!packet.rows.isEmpty())
        sink.Rows(std::move(packet.rows));
}

void TDataAccess::Read(const QString &statement, const QList<TParamValue> &params, int company, TDataPacket &packet,
                       const std::function<void(QList<QVariantList> &&)> *receiver,
                       const std::function<void(const QList<TColumnDef> &)> &columns)
{
    const TSqlDialect dialect = Dialect();
    TParsedStatement &parsed = Parsed(statement);
    const QString sql = parsed.sql;
    TSqlConnection &connection = Reader(company);
    std::unique_ptr<TReadOnlyTransaction> transaction;
    if (dialect == TSqlDialect::PostgreSQL)
        transaction = std::make_unique<TReadOnlyTransaction>(connection);

    QSqlQuery &query = connection.Prepared(sql);
    for (const QString &name : parsed.placeholders) {
        QVariant value = QVariant(QMetaType::fromType<QString>());
        for (const TParamValue &param : params) {
            if (param.name.compare(name, Qt::CaseInsensitive) == 0) {
                value = TValueCodec::ParamToDatabase(param.value, param.type, param.name);
                TValueCodec::RefuseNulText(value, dialect, param.name);
                break;
            }
        }
        query.bindValue(QLatin1Char(':') + name, value);
    }
    if (!query.exec())
        connection.Fail(query.lastError(), QStringLiteral("leer los datos"));
    // A read stopped part way (its receiver went away) leaves the statement as a finished one.
    struct TFinish {
        QSqlQuery &query;
        ~TFinish() { query.finish(); }
    } finish{query};
    ReadAll(query, connection, parsed, packet, receiver, columns);
}

void TDataAccess::ReadAll(QSqlQuery &query, TSqlConnection &connection, TParsedStatement &parsed, TDataPacket &packet,
                          const std::function<void(QList<QVariantList> &&)> *receiver,
                          const std::function<void(const QList<TColumnDef> &)> &columns)
{
    if (!parsed.columnsKnown) {
        const QSqlRecord record = query.record();
        const int count = record.count();
        parsed.columns.clear();
        parsed.typed = QList<bool>(count, true);
        for (int i = 0; i < count; ++i) {
            const QSqlField field = record.field(i);
            const TColumnSpec *known = SchemaColumn(field);
            TColumnDef def;
            if (Dialect() == TSqlDialect::PostgreSQL) {
                def = PostgresColumn(field);
            } else if (known) {
                def = ColumnDefOf(*known);
            } else {
                def.name = field.name();
                parsed.typed[i] = false; // an expression: typed by its values below
            }
            if (known)
                def.name = known->name;
            parsed.columns.append(def);
        }
        parsed.columnsKnown = true;
    }
    packet.columns = parsed.columns;
    const QList<bool> &typed = parsed.typed;
    const int count = int(packet.columns.size());

    std::vector<TFieldType> types;
    for (const TColumnDef &column : std::as_const(packet.columns))
        types.push_back(column.type);
    // Rows go on while they are read only when every column's type is known before: an
    // expression's column is typed by its values, all of them.
    TRowBatches batches;
    if (!typed.contains(false) && receiver) {
        if (columns)
            columns(packet.columns);
        batches.receiver = receiver;
        batches.batchRows = kBatchRows;
        batches.rows.reserve(kBatchRows);
    }
    if (sqlite3_stmt *stmt = Dialect() == TSqlDialect::SQLite ? SqliteStatement(query) : nullptr) {
        // The driver keeps the first row it stepped to at exec(): next() hands it over without
        // stepping, leaving the statement on that row.
        const bool hasRow = query.next();
        if (query.lastError().isValid())
            connection.Fail(query.lastError(), QStringLiteral("leer los datos"));
        const QSqlError error = ReadSqliteRows(stmt, hasRow, typed, types, batches);
        if (error.isValid())
            connection.Fail(error, QStringLiteral("leer los datos"));
    } else {
        QHash<QString, QVariant> dates;
        while (query.next()) {
            QVariantList row;
            row.reserve(count);
            for (int i = 0; i < count; ++i) {
                QVariant value = query.value(i);
                row.append(typed[i] ? TypedValue(std::move(value), types[i], dates) : std::move(value));
            }
            batches.rows.append(std::move(row));
            batches.FlushIfFull();
        }
        if (query.lastError().isValid())
            connection.Fail(query.lastError(), QStringLiteral("leer los datos"));
    }
    if (batches.receiver) {
        if (!batches.rows.isEmpty())
            batches.Flush();
        return;
    }
    packet.rows = std::move(batches.rows);

    for (int i = 0; i < count; ++i) {
        if (typed[i])
            continue;
        TFieldType type = TFieldType::String;
        for (const QVariantList &row : packet.rows) {
            if (!row[i].isNull()) {
                type = TValueCodec::TypeOfValue(row[i]);
                break;
            }
        }
        packet.columns[i].type = type;
        for (QVariantList &row : packet.rows)
            row[i] = TValueCodec::ToClient(row[i], type);
    }
    if (receiver && columns)
        columns(packet.columns);
}
