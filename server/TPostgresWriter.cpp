#include "TPostgresWriter.h"

#include "SqlText.h"
#include "TPostgresPipeline.h"
#include "TSqlConnection.h"

#include <QCoreApplication>
#include <QLocale>
#include <QSqlError>
#include <QVarLengthArray>
#include <cmath>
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

// The text of the literal the driver writes for `value`, without its quotes; false for a kind
// left to the driver.
bool LiteralText(const QVariant &value, QByteArray &text)
{
    switch (value.typeId()) {
    case QMetaType::Int:
        text = QByteArray::number(*static_cast<const int *>(value.constData()));
        return true;
    case QMetaType::UInt:
        text = QByteArray::number(*static_cast<const uint *>(value.constData()));
        return true;
    case QMetaType::LongLong:
        text = QByteArray::number(*static_cast<const qlonglong *>(value.constData()));
        return true;
    case QMetaType::ULongLong:
        text = QByteArray::number(*static_cast<const qulonglong *>(value.constData()));
        return true;
    case QMetaType::Double: {
        const double number = *static_cast<const double *>(value.constData());
        if (std::isnan(number))
            text = QByteArrayLiteral("NaN");
        else if (std::isinf(number))
            text = number < 0 ? QByteArrayLiteral("-Infinity") : QByteArrayLiteral("Infinity");
        else // the shortest text that reads back as the same number, as a variant's text is
            text = QByteArray::number(number, 'g', QLocale::FloatingPointShortest);
        return true;
    }
    case QMetaType::Bool:
        text = *static_cast<const bool *>(value.constData()) ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
        return true;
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
    QVarLengthArray<QByteArray, 48> texts(values.size());
    QVarLengthArray<const char *, 48> pointers(values.size());
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (WrittenAsNull(values[i])) {
            pointers[i] = nullptr;
            continue;
        }
        if (!LiteralText(values[i], texts[i]))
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
