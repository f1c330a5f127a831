#include "TPostgresPipeline.h"

#include "TSqlConnection.h"

#include <QCoreApplication>
#include <QSqlDriver>
#include <QSqlError>
#include <QVarLengthArray>
#include <libpq-fe.h>

namespace {

// The error as the driver reports a failed statement: SQLSTATE as its native code, the server's
// message as the database's text.
QSqlError StatementError(PGconn *connection, const PGresult *result)
{
    const char *state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const char *message = result ? PQresultErrorMessage(result) : nullptr;
    if (!message || !*message)
        message = PQerrorMessage(connection);
    // Qt's own catalogue translates the driver's text; passed through names, not literals, so that
    // the project's catalogue does not collect it as one of its own.
    static constexpr char kDriverContext[] = "QPSQLResult";
    static constexpr char kDriverText[] = "Unable to create query";
    return QSqlError(QCoreApplication::translate(kDriverContext, kDriverText), QString::fromUtf8(message).trimmed(),
                     QSqlError::StatementError, state ? QString::fromLatin1(state) : QString());
}

} // namespace

void TPostgresPipeline::TResultDeleter::operator()(pg_result *result) const { PQclear(result); }

pg_conn *TPostgresPipeline::Handle(TSqlConnection &connection)
{
    QSqlDriver *driver = connection.Database().driver();
    const QVariant handle = driver ? driver->handle() : QVariant();
    // The driver's handle is named after libpq's struct, which PGconn stands for.
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "pg_conn*") != 0 && qstrcmp(handle.typeName(), "PGconn*") != 0))
        return nullptr;
    return *static_cast<PGconn *const *>(handle.constData());
}

TPostgresPipeline::TResult TPostgresPipeline::ReadOnly(TSqlConnection &connection, const QString &sql,
                                                       const QByteArray &utf8Sql, const QList<QByteArray> &values)
{
    const QString action = QStringLiteral("leer los datos");
    PGconn *pg = Handle(connection);
    if (!pg || PQstatus(pg) != CONNECTION_OK) {
        connection.Fail(QSqlError(QString(), QStringLiteral("no connection to the server"), QSqlError::ConnectionError),
                        action);
    }
    if (m_generation != connection.Generation()) {
        m_prepared.clear();
        m_generation = connection.Generation();
    }
    if (m_prepared.size() >= 256) {
        for (const QByteArray &name : std::as_const(m_prepared))
            PQclear(PQexec(pg, ("DEALLOCATE " + name).constData()));
        m_prepared.clear();
    }
    QByteArray name = m_prepared.value(sql);
    const bool prepare = name.isEmpty();
    if (prepare)
        name = "brovan_lectura_" + QByteArray::number(++m_nextName);

    QVarLengthArray<const char *, 8> texts;
    QVarLengthArray<int, 8> lengths;
    for (const QByteArray &value : values) {
        texts.append(value.isNull() ? nullptr : value.constData());
        lengths.append(int(value.size()));
    }
    const int count = int(values.size());

    // The commands of the pipeline, in order; each one's results end with a null result.
    enum Step { Prepare, Begin, Select, Rollback };
    QVarLengthArray<Step, 4> steps;
    // What the driver left unread of its last statement (a forward-only query read part way) goes
    // first, as the driver itself discards it before a statement of its own.
    while (PGresult *left = PQgetResult(pg))
        PQclear(left);
    bool sent = PQenterPipelineMode(pg) == 1;
    if (sent && prepare) {
        sent = PQsendPrepare(pg, name.constData(), utf8Sql.constData(), count, nullptr) == 1;
        steps.append(Prepare);
    }
    if (sent) {
        sent = PQsendQueryParams(pg, "START TRANSACTION READ ONLY", 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
        steps.append(Begin);
    }
    if (sent) {
        sent = PQsendQueryPrepared(pg, name.constData(), count, texts.constData(), lengths.constData(), nullptr, 0) ==
               1;
        steps.append(Select);
    }
    if (sent) {
        sent = PQsendQueryParams(pg, "ROLLBACK", 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
        steps.append(Rollback);
    }
    sent = sent && PQpipelineSync(pg) == 1;

    TResult rows;
    TResult failure;
    bool prepared = false;
    if (sent) {
        qsizetype step = 0;
        for (;;) {
            PGresult *result = PQgetResult(pg);
            if (!result) {
                // Past the last command without its sync: the connection broke.
                if (++step > steps.size() || PQstatus(pg) != CONNECTION_OK)
                    break;
                continue;
            }
            const ExecStatusType status = PQresultStatus(result);
            if (status == PGRES_PIPELINE_SYNC) {
                PQclear(result);
                break;
            }
            const Step current = steps.value(step, Rollback);
            if (status == PGRES_FATAL_ERROR && !failure) {
                failure.reset(result);
            } else if (current == Select && status == PGRES_TUPLES_OK) {
                rows.reset(result);
            } else {
                prepared = prepared || (current == Prepare && status == PGRES_COMMAND_OK);
                PQclear(result);
            }
        }
    }
    PQexitPipelineMode(pg);
    if (prepared)
        m_prepared.insert(sql, name);
    // A statement that failed leaves its transaction open and aborted.
    if (PQstatus(pg) == CONNECTION_OK && PQtransactionStatus(pg) != PQTRANS_IDLE)
        PQclear(PQexec(pg, "ROLLBACK"));

    if (!sent || failure || !rows)
        connection.Fail(StatementError(pg, failure.get()), action);
    return rows;
}
