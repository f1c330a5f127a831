#include "TDataAccess.h"

#include "Exceptions.h"
#include "SchemaVersions.h"
#include "SqlText.h"
#include "TValueCodec.h"

#include <QCoreApplication>
#include <QHash>
#include <QSqlField>
#include <QSqlRecord>
#include <QSqlResult>
#include <QVarLengthArray>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <utility>
#include <vector>

namespace {

// PostgreSQL type oids of the columns a client can meet; `length` in characters of a char(n) or
// varchar(n), 0 when unknown.
TColumnDef PostgresColumn(const QString &name, int oid, int length)
{
    TColumnDef def;
    def.name = name;
    length = std::max(length, 0);
    switch (oid) {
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

TColumnDef PostgresColumn(const QSqlField &field)
{
    return PostgresColumn(field.name(), field.typeID(), field.length());
}

// `text` in ASCII capitals; a null string when it has any other character.
QString AsciiUpper(const QString &text)
{
    QString upper(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x80)
            return QString();
        upper[i] = QChar(c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c);
    }
    return upper;
}

// The schema's columns by their names in ASCII capitals, with their table's and alone (the first
// table that has it): each new statement looks its columns up.
struct TSchemaColumns {
    QHash<std::pair<QString, QString>, const TColumnSpec *> byTable;
    QHash<QString, const TColumnSpec *> byName;
};

const TSchemaColumns &SchemaColumnsByName()
{
    static const TSchemaColumns columns = [] {
        TSchemaColumns found;
        for (const TTableSpec &table : SchemaTables()) {
            for (const TColumnSpec &column : table.columns) {
                const QString name = AsciiUpper(column.name);
                found.byTable.insert({AsciiUpper(table.name), name}, &column);
                if (!found.byName.contains(name))
                    found.byName.insert(name, &column);
            }
        }
        return found;
    }();
    return columns;
}

// The schema's column of a result column named `name` of `table` (empty: not known).
const TColumnSpec *SchemaColumn(const QString &name, const QString &table = QString())
{
    // Names of ASCII characters (all the schema's are) found by their capitals; any other is
    // compared without regard to case as Qt folds it, below.
    const QString upperName = AsciiUpper(name);
    const QString upperTable = table.isEmpty() ? QString() : AsciiUpper(table);
    if (!upperName.isNull() && (table.isEmpty() || !upperTable.isNull())) {
        const TSchemaColumns &columns = SchemaColumnsByName();
        if (!table.isEmpty()) {
            if (const TColumnSpec *column = columns.byTable.value({upperTable, upperName}))
                return column;
        }
        return columns.byName.value(upperName);
    }
    if (!table.isEmpty()) {
        if (const TTableSpec *known = FindTable(table)) {
            if (const TColumnSpec *column = known->FindColumn(name))
                return column;
        }
    }
    // Same-named columns share one type throughout the schema.
    for (const TTableSpec &schemaTable : SchemaTables()) {
        if (const TColumnSpec *column = schemaTable.FindColumn(name))
            return column;
    }
    return nullptr;
}

// A result column on SQLite as the dataset gets it, from its name and its table (empty for an
// expression) as the SQLite driver describes them: a column of the schema takes its definition;
// anything else is an expression, typed by its values (`typed` false).
TColumnDef SqliteColumn(const QString &name, const QString &table, bool &typed)
{
    const TColumnSpec *known = SchemaColumn(name, table);
    typed = known != nullptr;
    if (known)
        return ColumnDefOf(*known);
    TColumnDef def;
    def.name = name;
    return def;
}

// A name of SQLite's column API as the SQLite driver puts it in its record: without double quotes.
QString SqliteColumnName(const void *utf16) { return QString(static_cast<const QChar *>(utf16)).remove(u'"'); }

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

// Rows handed on in batches while they are read, each cell as its own QVariant: what a server
// streams to its client. Written cell by cell as the packet's row store is.
class TVariantRowBatches {
public:
    TVariantRowBatches(const std::function<void(QList<QVariantList> &&)> &receiver, int columns, qsizetype batchRows)
        : m_receiver(receiver), m_columns(columns), m_batchRows(batchRows)
    {
        m_rows.reserve(batchRows);
    }

    void BeginRow()
    {
        m_row = QVariantList();
        m_row.reserve(m_columns);
    }
    void AddNull() { m_row.append(QVariant()); }
    void AddInt(int value) { m_row.append(QVariant(value)); }
    void AddLongLong(qint64 value) { m_row.append(QVariant(qlonglong(value))); }
    void AddDouble(double value) { m_row.append(QVariant(value)); }
    void AddBool(bool value) { m_row.append(QVariant(value)); }
    void AddUtf8(const char *text, qsizetype length) { m_row.append(QVariant(QString::fromUtf8(text, length))); }
    void AddLocalDateTime(QDate date, QTime time)
    {
        // Dates repeat a lot in a result: each one is built once.
        const qint64 key = date.toJulianDay() * 86400000 + time.msecsSinceStartOfDay();
        auto found = m_dateTimes.constFind(key);
        if (found == m_dateTimes.constEnd())
            found = m_dateTimes.insert(key, QVariant(QDateTime(date, time)));
        m_row.append(found.value());
    }
    void AddVariant(const QVariant &value) { m_row.append(value); }
    void EndRow()
    {
        m_rows.append(std::move(m_row));
        if (m_rows.size() >= m_batchRows)
            Flush();
    }
    void Flush()
    {
        if (m_rows.isEmpty())
            return;
        m_receiver(std::exchange(m_rows, {}));
        m_rows.reserve(m_batchRows);
    }

private:
    const std::function<void(QList<QVariantList> &&)> &m_receiver;
    int m_columns;
    qsizetype m_batchRows;
    QList<QVariantList> m_rows;
    QVariantList m_row;
    QHash<qint64, QVariant> m_dateTimes;
};

// The rows of a SQLite statement the driver has run, read straight from SQLite into `rows` (the
// packet's row store, or the batches a server streams), each cell in its wire kind without a
// QVariant of its own where the store needs none: the driver's value() copies every cell through
// its row cache, which costs several times the read itself on a large result. The driver has
// already stepped to the first row (`hasRow`). A failing step gives the error the driver itself
// would report.
template <class Rows>
QSqlError ReadSqliteRows(sqlite3_stmt *stmt, bool hasRow, const QList<bool> &typed,
                         const std::vector<TFieldType> &types, Rows &rows)
{
    const int count = int(types.size());
    QHash<QString, QVariant> dates;
    // Whether a local date and time exists (not in the hour a change of clocks skips): asking
    // costs a look at the zone, and dates repeat a lot in a result.
    QHash<qint64, bool> validDates;
    while (hasRow) {
        rows.BeginRow();
        for (int i = 0; i < count; ++i) {
            if (!typed[i]) {
                rows.AddVariant(SqliteRawValue(stmt, i));
                continue;
            }
            const TFieldType type = types[i];
            switch (sqlite3_column_type(stmt, i)) {
            case SQLITE_NULL:
                rows.AddNull();
                continue;
            case SQLITE_INTEGER:
                if (type == TFieldType::Smallint || type == TFieldType::Integer) {
                    rows.AddInt(int(sqlite3_column_int64(stmt, i)));
                    continue;
                }
                if (type == TFieldType::LargeInt) {
                    rows.AddLongLong(sqlite3_column_int64(stmt, i));
                    continue;
                }
                break;
            case SQLITE_FLOAT:
                if (type == TFieldType::Float) {
                    rows.AddDouble(sqlite3_column_double(stmt, i));
                    continue;
                }
                break;
            case SQLITE_TEXT: {
                if (type != TFieldType::String && type != TFieldType::DateTime)
                    break;
                const char *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, i));
                const int length = sqlite3_column_bytes(stmt, i);
                if (type == TFieldType::String) {
                    rows.AddUtf8(text, length);
                    continue;
                }
                QDate date;
                QTime time;
                if (TValueCodec::ParseDateTimeParts(QLatin1StringView(text, length), date, time)) {
                    const qint64 key = date.toJulianDay() * 86400000 + time.msecsSinceStartOfDay();
                    auto known = validDates.constFind(key);
                    if (known == validDates.constEnd())
                        known = validDates.insert(key, QDateTime(date, time).isValid());
                    if (*known) {
                        rows.AddLocalDateTime(date, time);
                        continue;
                    }
                }
                // Not a date: the text as it is, as the conversion to the wire kind leaves it.
                rows.AddUtf8(text, length);
                continue;
            }
            default:
                break;
            }
            rows.AddVariant(TypedValue(SqliteRawValue(stmt, i), type, dates));
        }
        rows.EndRow();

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

// Every row of `query`, which `connection` has run, into `rows`.
template <class Rows>
void ReadRows(QSqlQuery &query, TSqlConnection &connection, const QList<bool> &typed,
              const std::vector<TFieldType> &types, Rows &rows)
{
    if (sqlite3_stmt *stmt = connection.Dialect() == TSqlDialect::SQLite ? SqliteStatement(query) : nullptr) {
        // The driver keeps the first row it stepped to at exec(): next() hands it over without
        // stepping, leaving the statement on that row.
        const bool hasRow = query.next();
        if (query.lastError().isValid())
            connection.Fail(query.lastError(), QStringLiteral("leer los datos"));
        const QSqlError error = ReadSqliteRows(stmt, hasRow, typed, types, rows);
        if (error.isValid())
            connection.Fail(error, QStringLiteral("leer los datos"));
        return;
    }
    const int count = int(types.size());
    QHash<QString, QVariant> dates;
    // A long read that goes on is no frozen server: the watchdog's clock starts again.
    for (qint64 read = 0; query.next(); ++read) {
        if (read % 64 == 0)
            connection.KeepWaiting();
        rows.BeginRow();
        for (int i = 0; i < count; ++i) {
            QVariant value = query.value(i);
            rows.AddVariant(typed[i] ? TypedValue(std::move(value), types[i], dates) : value);
        }
        rows.EndRow();
    }
    if (query.lastError().isValid())
        connection.Fail(query.lastError(), QStringLiteral("leer los datos"));
}

// PostgreSQL type oids whose text libpq gives is read here as the driver reads it.
bool ReadsStraightFromLibpq(int oid)
{
    switch (oid) {
    case 16:   // boolean
    case 17:   // bytea
    case 20:   // bigint
    case 21:   // smallint
    case 23:   // integer
    case 25:   // text
    case 700:  // real
    case 701:  // double precision
    case 1042: // char(n)
    case 1043: // varchar(n)
    case 1082: // date
    case 1114: // timestamp
    case 1700: // numeric
        return true;
    default:
        return false;
    }
}

// A parameter's value as libpq's text for the server (a null QByteArray: NULL), as the driver
// writes it; false for a kind the driver alone knows how to write.
bool PostgresText(const QVariant &value, QByteArray &text)
{
    text = QByteArray();
    if (value.isNull())
        return true;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
        text = QByteArray::number(value.toLongLong());
        return true;
    case QMetaType::Double: {
        const double number = value.toDouble();
        if (std::isnan(number))
            text = "NaN";
        else if (std::isinf(number))
            text = number > 0 ? "Infinity" : "-Infinity";
        else
            text = QByteArray::number(number, 'g', QLocale::FloatingPointShortest);
        return true;
    }
    case QMetaType::Bool:
        text = value.toBool() ? "true" : "false";
        return true;
    case QMetaType::QString: {
        const QString &string = *static_cast<const QString *>(value.constData());
        if (!string.isNull())
            text = string.isEmpty() ? QByteArray("") : string.toUtf8();
        return true;
    }
    case QMetaType::QByteArray: {
        const QByteArray &bytes = *static_cast<const QByteArray *>(value.constData());
        if (!bytes.isNull())
            text = "\\x" + bytes.toHex();
        return true;
    }
    default:
        return false;
    }
}

// A cell of libpq's text as the driver's value() gives it.
QVariant PostgresDriverValue(int oid, const char *text, int length)
{
    switch (oid) {
    case 16:
        return QVariant(text[0] == 't');
    case 17: {
        size_t size = 0;
        unsigned char *bytes = PQunescapeBytea(reinterpret_cast<const unsigned char *>(text), &size);
        QByteArray value(reinterpret_cast<const char *>(bytes), qsizetype(size));
        PQfreemem(bytes);
        return value;
    }
    case 20:
        return QVariant(QByteArray::fromRawData(text, length).toLongLong());
    case 21:
    case 23:
        return QVariant(QByteArray::fromRawData(text, length).toInt());
    case 700:
    case 701:
    case 1700: {
        const QLatin1StringView number(text, length);
        if (number.compare(QLatin1String("NaN"), Qt::CaseInsensitive) == 0)
            return QVariant(qQNaN());
        if (number.compare(QLatin1String("Infinity"), Qt::CaseInsensitive) == 0)
            return QVariant(qInf());
        if (number.compare(QLatin1String("-Infinity"), Qt::CaseInsensitive) == 0)
            return QVariant(-qInf());
        bool ok = false;
        const double value = QByteArray::fromRawData(text, length).toDouble(&ok);
        return ok ? QVariant(value) : QVariant();
    }
    case 1082:
        return QDate::fromString(QLatin1StringView(text, length), Qt::ISODate);
    case 1114:
        return QDateTime::fromString(QLatin1StringView(text, length), Qt::ISODate);
    default:
        return QString::fromUtf8(text, length);
    }
}

// The rows of a libpq result of text format, each cell in its wire kind, written into `rows` as
// ReadSqliteRows writes them.
template <class Rows>
void ReadPostgresRows(const PGresult *result, const QList<int> &oids, const std::vector<TFieldType> &types, Rows &rows)
{
    const int count = PQnfields(result);
    const int rowCount = PQntuples(result);
    QHash<QString, QVariant> dates;
    // Whether a local date and time exists (not in the hour a change of clocks skips).
    QHash<qint64, bool> validDates;
    for (int row = 0; row < rowCount; ++row) {
        rows.BeginRow();
        for (int i = 0; i < count; ++i) {
            if (PQgetisnull(result, row, i)) {
                rows.AddNull();
                continue;
            }
            const char *text = PQgetvalue(result, row, i);
            const int length = PQgetlength(result, row, i);
            const char *end = text + length;
            switch (oids[i]) {
            case 16:
                rows.AddBool(text[0] == 't');
                continue;
            case 20: {
                qint64 value = 0;
                if (std::from_chars(text, end, value).ptr == end) {
                    rows.AddLongLong(value);
                    continue;
                }
                break;
            }
            case 21:
            case 23: {
                int value = 0;
                if (std::from_chars(text, end, value).ptr == end) {
                    rows.AddInt(value);
                    continue;
                }
                break;
            }
            case 700:
            case 701:
            case 1700: {
                double value = 0;
                const auto [ptr, error] = std::from_chars(text, end, value);
                if (error == std::errc() && ptr == end && std::isfinite(value)) {
                    rows.AddDouble(value);
                    continue;
                }
                break;
            }
            case 25:
            case 1042:
            case 1043:
                rows.AddUtf8(text, length);
                continue;
            case 1114: {
                // Seconds at most to milliseconds: what the driver's reading keeps exactly.
                QDate date;
                QTime time;
                if (length <= 23 && TValueCodec::ParseDateTimeParts(QLatin1StringView(text, length), date, time)) {
                    const qint64 key = date.toJulianDay() * 86400000 + time.msecsSinceStartOfDay();
                    auto known = validDates.constFind(key);
                    if (known == validDates.constEnd())
                        known = validDates.insert(key, QDateTime(date, time).isValid());
                    if (*known) {
                        rows.AddLocalDateTime(date, time);
                        continue;
                    }
                }
                break;
            }
            default:
                break;
            }
            rows.AddVariant(TypedValue(PostgresDriverValue(oids[i], text, length), types[i], dates));
        }
        rows.EndRow();
    }
}

std::vector<TFieldType> TypesOf(const QList<TColumnDef> &columns)
{
    std::vector<TFieldType> types;
    types.reserve(size_t(columns.size()));
    for (const TColumnDef &column : columns)
        types.push_back(column.type);
    return types;
}

// Each expression's column (of no type before its values are read) takes the type of its first
// value, and its values that type.
void TypeExpressions(TDataPacket &packet, const QList<bool> &typed)
{
    if (!typed.contains(false))
        return;
    const int count = int(packet.columns.size());
    for (int i = 0; i < count; ++i) {
        if (typed[i])
            continue;
        TFieldType type = TFieldType::String;
        for (qsizetype row = 0; row < packet.rows.size(); ++row) {
            const QVariant value = packet.rows.Value(row, i);
            if (!value.isNull()) {
                type = TValueCodec::TypeOfValue(value);
                break;
            }
        }
        packet.columns[i].type = type;
    }
    TRowStore rows(ColumnKinds(packet.columns));
    rows.reserve(packet.rows.size());
    for (qsizetype row = 0; row < packet.rows.size(); ++row) {
        QVariantList values = packet.rows.Row(row);
        for (int i = 0; i < count; ++i)
            if (!typed[i])
                values[i] = TValueCodec::ToClient(values[i], packet.columns[i].type);
        rows.Append(values);
    }
    packet.rows = std::move(rows);
}

// The rows that `read` writes (given where to), into `packet` laid out for the columns' kinds, or
// handed to `receiver` in batches while they are read (and the columns, known before the rows or
// after them, to `columns`). Rows go on while they are read only when every column's type is
// known before: an expression's column is typed by its values, all of them.
template <class Read>
void Deliver(const QList<TColumnDef> &defs, const QList<bool> &typed, TDataPacket &packet,
             const std::function<void(QList<QVariantList> &&)> *receiver,
             const std::function<void(const QList<TColumnDef> &)> &columns, qsizetype batchRows, Read read)
{
    packet.columns = defs;
    if (receiver && !typed.contains(false)) {
        if (columns)
            columns(packet.columns);
        TVariantRowBatches batches(*receiver, int(packet.columns.size()), batchRows);
        read(batches);
        batches.Flush();
        return;
    }
    packet.rows.Reset(ColumnKinds(packet.columns));
    read(packet.rows);
    TypeExpressions(packet, typed);
    if (receiver && columns)
        columns(packet.columns);
}

} // namespace

TDataAccess::TDataAccess(const TSessionInfo &session) : TDataAccess(TConnectionSettings::FromSession(session)) {}

TDataAccess::TDataAccess(const TConnectionSettings &settings) : m_settings(settings)
{
    m_writer = std::make_unique<TSqlConnection>(settings);
    // A database of another version is never served: an older one is upgraded first, by hand.
    CheckSchemaVersion(m_writer->Database());
    if (settings.dialect == TSqlDialect::SQLite) {
        m_reader = std::make_unique<TReaderConnection>(settings);
    }
}

TDataAccess::~TDataAccess()
{
    if (m_reader)
        m_reader->Release(*m_writer);
}

void TDataAccess::LetGo()
{
    m_writer->LetGo();
    if (m_reader)
        m_reader->Connection().LetGo();
}

void TDataAccess::Adopt()
{
    m_writer->Adopt();
    if (m_reader)
        m_reader->Connection().Adopt();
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
    if (TParsedStatement *known = m_parsed.object(statement))
        return *known;
    // Throws for a text that is not one statement: nothing is kept of it.
    TParsedStatement parsed;
    parsed.sql = SqlText::SingleStatement(statement, Dialect());
    SqlText::RequireQuery(parsed.sql, Dialect());
    parsed.placeholders = SqlText::PlaceholderNames(parsed.sql, Dialect());
    if (Dialect() == TSqlDialect::PostgreSQL) {
        parsed.positionalSql = SqlText::PositionalPlaceholders(parsed.sql, parsed.placeholders);
        parsed.positionalUtf8 = parsed.positionalSql.toUtf8();
    }
    auto *kept = new TParsedStatement(std::move(parsed));
    m_parsed.insert(statement, kept);
    return *kept;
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
        sink.Rows(packet.rows.Rows());
}

void TDataAccess::Read(const QString &statement, const QList<TParamValue> &params, int company, TDataPacket &packet,
                       const std::function<void(QList<QVariantList> &&)> *receiver,
                       const std::function<void(const QList<TColumnDef> &)> &columns)
{
    const TSqlDialect dialect = Dialect();
    TParsedStatement &parsed = Parsed(statement);
    const QString sql = parsed.sql;
    TSqlConnection &connection = Reader(company);
    const auto waiting = connection.Waiting();

    // The placeholders' values, in the order of their names.
    QVariantList values;
    values.reserve(parsed.placeholders.size());
    for (const QString &name : parsed.placeholders) {
        QVariant value = QVariant(QMetaType::fromType<QString>());
        for (const TParamValue &param : params) {
            if (param.name.compare(name, Qt::CaseInsensitive) == 0) {
                value = TValueCodec::ParamToDatabase(param.value, param.type, param.name);
                TValueCodec::RefuseNulText(value, dialect, param.name);
                break;
            }
        }
        values.append(value);
    }
    // On SQLite straight through SQLite, its first run included (the columns learnt from the
    // statement itself): the driver converts and keeps every cell of the first row, binds by name
    // and builds a record of the columns at each run.
    if (sqlite3_stmt *stmt = connection.Direct(sql); stmt && BindByName(stmt, connection, parsed, values)) {
        if (!parsed.columnsKnown)
            LearnSqliteColumns(stmt, parsed);
        return ReadDirect(stmt, connection, parsed, packet, receiver, columns);
    }
    // On PostgreSQL straight through libpq, in one round trip instead of three, unless the driver
    // alone reads its columns (found at its first run).
    if (dialect == TSqlDialect::PostgreSQL && (!parsed.columnsKnown || parsed.postgresDirect)) {
        QList<QByteArray> texts;
        texts.reserve(values.size());
        bool bindable = true;
        for (const QVariant &value : std::as_const(values)) {
            texts.append(QByteArray());
            bindable = bindable && PostgresText(value, texts.back());
        }
        if (bindable && ReadPostgres(connection, parsed, texts, packet, receiver, columns))
            return;
    }

    std::unique_ptr<TReadOnlyTransaction> transaction;
    if (dialect == TSqlDialect::PostgreSQL)
        transaction = std::make_unique<TReadOnlyTransaction>(connection);
    QSqlQuery &query = connection.Prepared(sql);
    for (int i = 0; i < parsed.placeholders.size(); ++i)
        query.bindValue(QLatin1Char(':') + parsed.placeholders[i], values[i]);
    if (!query.exec())
        connection.Fail(query.lastError(), QStringLiteral("leer los datos"));
    // A read stopped part way (its receiver went away) leaves the statement as a finished one.
    struct TFinish {
        QSqlQuery &query;
        ~TFinish() { query.finish(); }
    } finish{query};
    ReadAll(query, connection, parsed, packet, receiver, columns);
}

bool TDataAccess::BindByName(sqlite3_stmt *stmt, TSqlConnection &connection, const TParsedStatement &parsed,
                             const QVariantList &values)
{
    // Only where each name is one parameter of its own, as the driver would bind them.
    const int count = sqlite3_bind_parameter_count(stmt);
    if (count != parsed.placeholders.size())
        return false;
    QVarLengthArray<int, 8> places;
    for (const QString &name : parsed.placeholders) {
        const int place = sqlite3_bind_parameter_index(stmt, (QLatin1Char(':') + name).toUtf8().constData());
        if (place <= 0 || places.contains(place))
            return false;
        places.append(place);
    }
    for (int i = 0; i < places.size(); ++i)
        connection.BindDirect(stmt, places[i], values[i], QStringLiteral("leer los datos"));
    return true;
}

void TDataAccess::LearnSqliteColumns(sqlite3_stmt *stmt, TParsedStatement &parsed)
{
    // What the driver's record holds: each column's name and its table, from the prepared
    // statement (a view's column names the table behind it, an expression none).
    const int count = sqlite3_column_count(stmt);
    parsed.columns.clear();
    parsed.columns.reserve(count);
    parsed.typed = QList<bool>(count, true);
    for (int i = 0; i < count; ++i)
        parsed.columns.append(SqliteColumn(SqliteColumnName(sqlite3_column_name16(stmt, i)),
                                           SqliteColumnName(sqlite3_column_table_name16(stmt, i)), parsed.typed[i]));
    parsed.columnsKnown = true;
}

void TDataAccess::ReadDirect(sqlite3_stmt *stmt, TSqlConnection &connection, const TParsedStatement &parsed,
                             TDataPacket &packet, const std::function<void(QList<QVariantList> &&)> *receiver,
                             const std::function<void(const QList<TColumnDef> &)> &columns)
{
    // Reset and unbound however the read ends (a receiver that went away included): the statement
    // holds no lock and no value of this call past it.
    struct TReset {
        sqlite3_stmt *stmt;
        ~TReset()
        {
            sqlite3_reset(stmt);
            sqlite3_clear_bindings(stmt);
        }
    } reset{stmt};
    const int first = sqlite3_step(stmt);
    if (first != SQLITE_ROW && first != SQLITE_DONE)
        connection.Fail(TSqlConnection::SqliteStepError(stmt, first), QStringLiteral("leer los datos"));
    const std::vector<TFieldType> types = TypesOf(parsed.columns);
    Deliver(parsed.columns, parsed.typed, packet, receiver, columns, kBatchRows, [&](auto &rows) {
        const QSqlError error = ReadSqliteRows(stmt, first == SQLITE_ROW, parsed.typed, types, rows);
        if (error.isValid())
            connection.Fail(error, QStringLiteral("leer los datos"));
    });
}

bool TDataAccess::ReadPostgres(TSqlConnection &connection, TParsedStatement &parsed, const QList<QByteArray> &values,
                               TDataPacket &packet, const std::function<void(QList<QVariantList> &&)> *receiver,
                               const std::function<void(const QList<TColumnDef> &)> &columns)
{
    const TPostgresPipeline::TResult result = m_pipeline.ReadOnly(connection, parsed.positionalSql,
                                                                  parsed.positionalUtf8, values);
    const PGresult *read = result.get();
    const int count = PQnfields(read);
    if (!parsed.columnsKnown) {
        // The columns as the driver would describe them (the names found in the schema by name:
        // same-named columns share one type throughout it). A kind the driver alone reads leaves
        // the statement with the driver, which reads it again.
        QList<int> oids;
        QList<TColumnDef> defs;
        for (int i = 0; i < count; ++i) {
            const int oid = int(PQftype(read, i));
            if (!ReadsStraightFromLibpq(oid))
                return false;
            const int modifier = PQfmod(read, i);
            const int length = (oid == 1042 || oid == 1043) && modifier >= 4 ? modifier - 4 : 0;
            const QString name = QString::fromUtf8(PQfname(read, i));
            TColumnDef def = PostgresColumn(name, oid, length);
            if (const TColumnSpec *known = SchemaColumn(name))
                def.name = known->name;
            defs.append(def);
            oids.append(oid);
        }
        parsed.columns = defs;
        parsed.typed = QList<bool>(count, true);
        parsed.postgresTypes = oids;
        parsed.postgresDirect = true;
        parsed.columnsKnown = true;
    }
    if (count != parsed.postgresTypes.size())
        return false;
    for (int i = 0; i < count; ++i)
        if (int(PQftype(read, i)) != parsed.postgresTypes[i])
            return false;
    const std::vector<TFieldType> types = TypesOf(parsed.columns);
    Deliver(parsed.columns, parsed.typed, packet, receiver, columns, kBatchRows,
            [&](auto &rows) { ReadPostgresRows(read, parsed.postgresTypes, types, rows); });
    return true;
}

void TDataAccess::ReadAll(QSqlQuery &query, TSqlConnection &connection, TParsedStatement &parsed, TDataPacket &packet,
                          const std::function<void(QList<QVariantList> &&)> *receiver,
                          const std::function<void(const QList<TColumnDef> &)> &columns)
{
    if (!parsed.columnsKnown) {
        const QSqlRecord record = query.record();
        const int count = record.count();
        parsed.columns.clear();
        parsed.postgresTypes.clear();
        parsed.typed = QList<bool>(count, true);
        for (int i = 0; i < count; ++i) {
            const QSqlField field = record.field(i);
            if (Dialect() == TSqlDialect::PostgreSQL) {
                TColumnDef def = PostgresColumn(field);
                if (const TColumnSpec *known = SchemaColumn(field.name(), field.tableName()))
                    def.name = known->name;
                parsed.columns.append(def);
                parsed.postgresTypes.append(field.typeID());
            } else {
                bool typed = true;
                parsed.columns.append(SqliteColumn(field.name(), field.tableName(), typed));
                parsed.typed[i] = typed;
            }
        }
        if (Dialect() == TSqlDialect::PostgreSQL)
            parsed.postgresDirect = std::all_of(parsed.postgresTypes.cbegin(), parsed.postgresTypes.cend(),
                                                ReadsStraightFromLibpq);
        parsed.columnsKnown = true;
    }
    const std::vector<TFieldType> types = TypesOf(parsed.columns);
    Deliver(parsed.columns, parsed.typed, packet, receiver, columns, kBatchRows,
            [&](auto &rows) { ReadRows(query, connection, parsed.typed, types, rows); });
}
