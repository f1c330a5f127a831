/*
 * Starts clerk processes, parses what they print and reads the database for the checks. TableRows
 * goes through an application server, while TableDigest and IntegrityCheck query a direct
 * connection. The functions share no changing state, but a clerk's output is complete only once
 * the caller has waited for its process to end.
 */
#include "ClerkRun.h"

#include "ClerkRecord.h"
#include "KNmDlictDmr.h"
#include "TSqlConnection.h"
#include "TestAppServer.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QProcessEnvironment>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <gtest/gtest.h>

namespace ClerkRun {

// Returns without waiting for the process to start or finish. The caller owns it and must keep it
// until the clerk has ended, since destroying a running QProcess kills it.
std::unique_ptr<QProcess> Start(const TSessionInfo &session, const QStringList &options)
{
    auto process = std::make_unique<QProcess>();
    // Begins with a copy of the test's own environment, because setProcessEnvironment replaces
    // what the clerk would otherwise inherit.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("BROVAN_PASSWORD"), session.password);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process->setProcessEnvironment(environment);
    process->setProgram(QStringLiteral(BROVAN_CLERK));
    QStringList arguments{QStringLiteral("--protocol"), session.protocol, QStringLiteral("--server"), session.server};
    if (TAppServerRegistry::IsRemoteAddress(session.server))
        arguments << QStringLiteral("--ca") << TestTls().caFile;
    process->setArguments(arguments + options);
    process->start();
    return process;
}

QList<QJsonObject> Lines(const QByteArray &output)
{
    QList<QJsonObject> lines;
    for (const QByteArray &line : output.split('\n')) {
        // Also skips the empty piece that split leaves after the last newline.
        if (line.trimmed().isEmpty())
            continue;
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        // A bad line fails the test, but the lines after it are still read. A last line cut off in
        // the middle of its JSON lands here too.
        if (error.error != QJsonParseError::NoError || !document.isObject()) {
            ADD_FAILURE() << "not a clerk line: " << line.constData();
            continue;
        }
        lines << document.object();
    }
    return lines;
}

QList<QVariantMap> TableRows(const TSessionInfo &session, const QString &where)
{
    KNmDlictDmr server(session);
    // `where` is joined in as it stands, so it must be a full SQL condition without the word
    // WHERE.
    const QString sql = QStringLiteral("SELECT * FROM NM_DLICT") +
                        (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where);
    return ClerkRecord::Rows(server.Provider(QStringLiteral("DtsPGeneral"))->Fetch(sql, {}));
}

QString TableDigest(const TSessionInfo &session, const QString &table)
{
    // Around the application server: the server shows a session neither the users nor the
    // notes, nor another company's rows.
    TSqlConnection connection(TConnectionSettings::FromSession(session));
    QSqlQuery query(connection.Database());
    // A failed read has already failed the test here, which matters because two such empty results
    // would compare as equal.
    if (!query.exec(QStringLiteral("SELECT * FROM ") + table)) {
        ADD_FAILURE() << "cannot read " << table.toStdString() << ": " << query.lastError().text().toStdString();
        return QString();
    }
    QStringList rows;
    while (query.next()) {
        QStringList cells;
        for (int i = 0; i < query.record().count(); ++i) {
            const QVariant value = query.value(i);
            // Null gets a mark of its own, so that it does not digest like an empty text.
            if (value.isNull())
                cells << QStringLiteral("\\N");
            else if (value.typeId() == QMetaType::QDateTime)
                cells << value.toDateTime().toString(Qt::ISODateWithMs);
            else if (value.typeId() == QMetaType::QByteArray)
                cells << QString::fromLatin1(value.toByteArray().toHex());
            else
                cells << value.toString();
        }
        // The control characters between cells and rows keep the borders in the digest: cells "ab"
        // and "c" differ from "a" and "bc".
        rows << cells.join(QChar(0x1f));
    }
    // The query sets no order, so sorting the row texts keeps the digest independent of the order
    // in which the database returns them.
    rows.sort();
    return QString::fromLatin1(
               QCryptographicHash::hash(rows.join(QChar(0x1e)).toUtf8(), QCryptographicHash::Sha256).toHex()) +
           QStringLiteral("/%1 rows").arg(rows.size());
}

const QList<int> kEmployees = {10010004, 10010007, 10010008};

// Gives "COD_EMPR = 1 AND COD_EMPL IN (10010004,10010007,10010008)".
QString EmployeesWhere()
{
    QStringList codes;
    for (int code : kEmployees)
        codes << QString::number(code);
    return QStringLiteral("COD_EMPR = 1 AND COD_EMPL IN (%1)").arg(codes.join(QLatin1Char(',')));
}

int Setting(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    // Unset, non-numeric, zero and negative values all give the fallback.
    return ok && value > 0 ? value : fallback;
}

QString IntegrityCheck(TSqlConnection &connection)
{
    QSqlQuery check(connection.Database());
    if (!check.exec(QStringLiteral("PRAGMA integrity_check")) || !check.next())
        return check.lastError().text();
    return check.value(0).toString();
}

} // namespace ClerkRun
