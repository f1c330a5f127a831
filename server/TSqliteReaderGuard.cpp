#include "TSqliteReaderGuard.h"

#include "Exceptions.h"
#include "Schema.h"
#include "SqlErrors.h"

#include <QRandomGenerator>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <sqlite3.h>

namespace {

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Whether SQLite's UTF-8 `name` is `expected` (ASCII) without regard to case, as QString::compare
// without regard to case answers. The authorizer asks for every column a statement reads while it
// is prepared: a name of ASCII characters, as SQLite's names of tables and schemas are, is
// compared byte by byte without decoding it; any other is decoded and folded as Qt folds it.
bool SameName(const char *name, QLatin1StringView expected)
{
    if (!name)
        return false;
    qsizetype i = 0;
    for (; name[i] != '\0'; ++i) {
        const uchar c = uchar(name[i]);
        if (c >= 0x80)
            return QString::fromUtf8(name).compare(expected, Qt::CaseInsensitive) == 0;
        if (i >= expected.size() || AsciiLower(char(c)) != AsciiLower(expected[i].toLatin1()))
            return false;
    }
    return i == expected.size();
}

void CompanyFunction(sqlite3_context *context, int, sqlite3_value **)
{
    const auto *guard = static_cast<const TSqliteReaderGuard *>(sqlite3_user_data(context));
    sqlite3_result_int(context, guard->Company());
}

sqlite3 *HandleOf(QSqlDatabase &db)
{
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        throw EDatabaseError(QStringLiteral("La conexión de lectura no es de SQLite"));
    return *static_cast<sqlite3 *const *>(handle.constData());
}

void Exec(QSqlDatabase &db, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery query(db);
    bool ok = query.prepare(sql);
    for (int i = 0; ok && i < values.size(); ++i)
        query.bindValue(i, values[i]);
    if (!ok || !query.exec())
        ThrowSqlError(query.lastError(), QStringLiteral("preparar la conexión de lectura"));
}

} // namespace

TSqliteReaderGuard::TSqliteReaderGuard() = default;

TSqliteReaderGuard::~TSqliteReaderGuard() { Uninstall(); }

bool TSqliteReaderGuard::IsRefusal(const QString &nativeErrorCode)
{
    return nativeErrorCode == QString::number(SQLITE_AUTH);
}

void TSqliteReaderGuard::Install(QSqlDatabase &db, const QString &file)
{
    Uninstall();
    sqlite3 *handle = HandleOf(db);
    // 128 random bits: a client statement cannot name what it cannot guess.
    m_alias = QStringLiteral("b%1%2")
                  .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'))
                  .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
    m_aliasName = m_alias.toLatin1();
    m_guardedNames.clear();
    m_tables.clear();
    {
        QSqlQuery tables(db);
        if (!tables.exec(QStringLiteral("SELECT name FROM main.sqlite_master WHERE type IN ('table', 'view')")))
            ThrowSqlError(tables.lastError(), QStringLiteral("preparar la conexión de lectura"));
        while (tables.next())
            m_tables << tables.value(0).toString().toLower();
    }
    for (const TTableSpec &table : SchemaTables())
        m_tables << table.name.toLower();
    Exec(db, QStringLiteral("ATTACH DATABASE ? AS \"%1\"").arg(m_alias), {file});
    if (sqlite3_create_function_v2(handle, "brovan_empresa", 0, SQLITE_UTF8, this, &CompanyFunction, nullptr, nullptr,
                                   nullptr) != SQLITE_OK)
        throw EDatabaseError(QStringLiteral("No se pudo preparar la conexión de lectura: %1")
                                 .arg(QString::fromUtf8(sqlite3_errmsg(handle))));
    for (const TTableSpec &table : SchemaTables()) {
        if (!table.clientReadable)
            continue;
        const QString source =
            QStringLiteral("\"%1\".%2").arg(m_alias, QuoteIdentifier(TSqlDialect::SQLite, table.name));
        const QString where = table.companyColumn.isEmpty()
                                  ? QString()
                                  : QStringLiteral(" WHERE +%1 = brovan_empresa()")
                                        .arg(QuoteIdentifier(TSqlDialect::SQLite, table.companyColumn));
        Exec(db, QStringLiteral("CREATE TEMP VIEW %1 AS SELECT * FROM %2%3")
                     .arg(QuoteIdentifier(TSqlDialect::SQLite, table.name), source, where));
        m_guardedNames << table.name.toLatin1();
    }
    m_handle = handle;
    sqlite3_set_authorizer(m_handle, &TSqliteReaderGuard::Authorize, this);
}

void TSqliteReaderGuard::Uninstall() noexcept
{
    if (!m_handle)
        return;
    sqlite3_set_authorizer(m_handle, nullptr, nullptr);
    sqlite3_create_function_v2(m_handle, "brovan_empresa", 0, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr, nullptr);
    m_handle = nullptr;
}

int TSqliteReaderGuard::Authorize(void *guard, int action, const char *a, const char *b, const char *schema,
                                  const char *source)
{
    return static_cast<const TSqliteReaderGuard *>(guard)->Decide(action, a, b, schema, source);
}

int TSqliteReaderGuard::Decide(int action, const char *a, const char *b, const char *schema, const char *source) const
{
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    case SQLITE_FUNCTION:
        // Loading code, or changing how full-text search tokenizes, is never a reader's business.
        return SameName(b, QLatin1StringView("load_extension")) || SameName(b, QLatin1StringView("fts3_tokenizer"))
                   ? SQLITE_DENY
                   : SQLITE_OK;
    case SQLITE_READ: {
        if (!schema) {
            // A read SQLite does not place (COUNT(*) over a table or a CTE): a CTE's own rows only.
            const QString name = QString::fromUtf8(a ? a : "").toLower();
            return name.isEmpty() || name.startsWith(QLatin1String("sqlite_")) || m_tables.contains(name) ? SQLITE_DENY
                                                                                                          : SQLITE_OK;
        }
        for (const QByteArray &table : m_guardedNames) {
            if (!SameName(a, QLatin1StringView(table)))
                continue;
            // The view itself, or the attached table read from inside the view of its name.
            if (SameName(schema, QLatin1StringView("temp")))
                return SQLITE_OK;
            if (m_aliasName == schema && SameName(source, QLatin1StringView(table)))
                return SQLITE_OK;
            return SQLITE_DENY;
        }
        return SQLITE_DENY;
    }
    default:
        return SQLITE_DENY;
    }
}
