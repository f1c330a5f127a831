#include "TPostgresWriter.h"

#include "SqlText.h"
#include "TPostgresPipeline.h"
#include "TSqlConnection.h"
#include "TValueCodec.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QVarLengthArray>
#include <charconv>
#include <cmath>
#include <cstring>
#include <libpq-fe.h>
#include <memory>

namespace {

// Prepared statements kept per session; the writers' texts are few (one per shape written).
constexpr int kMaxStatements = 256;

// A value the driver writes as NULL.
bool WrittenAsNull(const QVariant &value)
{
    if (value.isNull())
        return true;
    switch (value.typeId()) {
    case QMetaType::QString:
        return static_cast<const QString *>(value.constData())->isNull();
    case QMetaType::QByteArray:
        return static_cast<const QByteArray *>(value.constData())->isNull();
    default:
        return false;
    }
}

// Room for the text of any number the driver writes, with its NUL.
constexpr int kNumberRoom = TValueCodec::kDoubleTextSize + 1;

// The text of the literal the driver writes for a number or a truth value, without quotes, at
// `out` (kNumberRoom bytes) and ended by a NUL; false for any other kind.
template <typename Number> bool Digits(const QVariant &value, char *out)
{
    *std::to_chars(out, out + kNumberRoom - 1, *static_cast<const Number *>(value.constData())).ptr = '\0';
    return true;
}

bool NumberText(const QVariant &value, char *out)
{
    switch (value.typeId()) {
    case QMetaType::Int:
        return Digits<int>(value, out);
    case QMetaType::UInt:
        return Digits<uint>(value, out);
    case QMetaType::LongLong:
        return Digits<qlonglong>(value, out);
    case QMetaType::ULongLong:
        return Digits<qulonglong>(value, out);
    case QMetaType::Double: {
        const double number = *static_cast<const double *>(value.constData());
        if (std::isnan(number))
            std::strcpy(out, "NaN");
        else if (std::isinf(number))
            std::strcpy(out, number < 0 ? "-Infinity" : "Infinity");
        else // the shortest text that reads back as the same number, as a variant's text is
            out[TValueCodec::DoubleText(number, out)] = '\0';
        return true;
    }
    case QMetaType::Bool:
        std::strcpy(out, *static_cast<const bool *>(value.constData()) ? "true" : "false");
        return true;
    default:
        return false;
    }
}

// The text of the literal the driver writes for a text or bytes, without its quotes; false for a
// kind left to the driver.
bool LiteralText(const QVariant &value, QByteArray &text)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        text = static_cast<const QString *>(value.constData())->toUtf8();
        // A parameter's text ends at its first NUL, where the driver's literal would not.
        return !text.contains('\0');
    case QMetaType::QByteArray: // bytea's hex form, as the driver escapes it
        text = QByteArrayLiteral("\\x") + static_cast<const QByteArray *>(value.constData())->toHex();
        return true;
    default:
        return false;
    }
}

// The error as the driver makes it for a failed statement.
QSqlError DriverError(const char *what, PGconn *connection, const PGresult *result)
{
    QString message = QString::fromUtf8(PQerrorMessage(connection));
    QString state;
    if (result) {
        state = QString::fromLatin1(PQresultErrorField(result, PG_DIAG_SQLSTATE));
        message += QStringLiteral("(%1)").arg(state);
    }
    return QSqlError(QStringLiteral("QPSQL: ") + QCoreApplication::translate("QPSQLResult", what), message,
                     QSqlError::StatementError, state);
}

struct TResultDeleter {
    void operator()(PGresult *result) const { PQclear(result); }
};
using TResult = std::unique_ptr<PGresult, TResultDeleter>;

} // namespace

bool TPostgresWriter::Execute(TSqlConnection &connection, const QString &sql, const QVariantList &values,
                              const QString &action, int &affected)
{
    PGconn *pg = TPostgresPipeline::Handle(connection);
    if (!pg)
        return false;
    // Numbers and texts written into room made once for all of them.
    QVarLengthArray<QByteArray, 48> texts(values.size());
    QVarLengthArray<char, 48 * kNumberRoom> numbers(values.size() * kNumberRoom);
    QVarLengthArray<char, 4096> utf8(TValueCodec::Utf8Room(values));
    char *unused = utf8.data();
    QVarLengthArray<const char *, 48> pointers(values.size());
    for (qsizetype i = 0; i < values.size(); ++i) {
        const QVariant &value = values[i];
        if (WrittenAsNull(value)) {
            pointers[i] = nullptr;
            continue;
        }
        char *number = numbers.data() + i * kNumberRoom;
        if (NumberText(value, number)) {
            pointers[i] = number;
            continue;
        }
        // A text holding half a surrogate pair alone goes through toUtf8 (LiteralText), as the
        // driver's literal does.
        const qsizetype size = value.typeId() == QMetaType::QString
                                   ? TValueCodec::Utf8Text(*static_cast<const QString *>(value.constData()), unused)
                                   : -1;
        if (size >= 0) {
            // A parameter's text ends at its first NUL, where the driver's literal would not.
            if (std::memchr(unused, 0, size_t(size)))
                return false;
            unused[size] = '\0';
            pointers[i] = unused;
            unused += size + 1;
            continue;
        }
        if (!LiteralText(value, texts[i]))
            return false;
        pointers[i] = texts[i].constData();
    }
    connection.KeepWaiting();
    if (PQstatus(pg) != CONNECTION_OK)
        connection.Fail(QSqlError(QString(), QStringLiteral("no connection to the server"), QSqlError::ConnectionError),
                        action);
    if (m_generation != connection.Generation()) {
        m_prepared.clear(); // they went with the session they were prepared in
        m_generation = connection.Generation();
    }
    auto known = m_prepared.constFind(sql);
    if (known == m_prepared.constEnd()) {
        if (m_prepared.size() >= kMaxStatements) {
            for (const QByteArray &name : std::as_const(m_prepared))
                PQclear(PQexec(pg, ("DEALLOCATE " + name).constData()));
            m_prepared.clear();
        }
        const QByteArray name = "brovan_escritura_" + QByteArray::number(++m_nextName);
        const TResult prepared(
            PQprepare(pg, name.constData(), SqlText::NumberedMarks(sql).toUtf8().constData(), 0, nullptr));
        if (PQresultStatus(prepared.get()) != PGRES_COMMAND_OK)
            connection.Fail(DriverError("Unable to prepare statement", pg, prepared.get()),
                            QStringLiteral("preparar la instrucción"));
        known = m_prepared.insert(sql, name);
    }
    const TResult result(
        PQexecPrepared(pg, known->constData(), int(values.size()), pointers.constData(), nullptr, nullptr, 0));
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        connection.Fail(DriverError("Unable to create query", pg, result.get()), action);
    affected = atoi(PQcmdTuples(result.get()));
    return true;
}
