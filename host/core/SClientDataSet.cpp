#include "SClientDataSet.h"

#include "Exceptions.h"
#include "TApplication.h"

#include <QCoreApplication>

const QString SClientDataSet::CompanyColumn = QStringLiteral("COD_EMPR");
const QString SClientDataSet::CompanyParameter = QStringLiteral("pCOD_EMPR_SESION");

SClientDataSet::SClientDataSet(QObject *owner) : TDataSet(owner) {}

SClientDataSet::~SClientDataSet() = default;

void SClientDataSet::SetSQL(const QStringList &lines)
{
    m_sql = lines;
    qsizetype size = 0;
    for (const QString &line : lines)
        size += line.size() + 1;
    QString text;
    text.reserve(size);
    for (const QString &line : lines) {
        text += line;
        text += QLatin1Char('\n');
    }
    m_commandText = std::move(text);
    m_params.ParseStatement(m_commandText);
}

void SClientDataSet::AddSQL(const QString &line)
{
    QStringList lines = m_sql;
    lines.append(line);
    SetSQL(lines);
}

void SClientDataSet::SetCommandText(const QString &text)
{
    // The lines and the parameters already follow this text (they are kept in step with it), and
    // handlers set the same text before every open.
    if (text == m_commandText && !text.isEmpty())
        return;
    m_commandText = text;
    if (text.contains(QLatin1Char('\r'))) {
        QString normalised = text;
        normalised.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        m_sql = normalised.split(QLatin1Char('\n'));
    } else {
        m_sql = text.split(QLatin1Char('\n'));
    }
    if (!m_sql.isEmpty() && m_sql.constLast().isEmpty())
        m_sql.removeLast();
    m_params.ParseStatement(m_commandText);
}

IProvider *SClientDataSet::ResolveProvider() const
{
    if (!m_remoteServer)
        throw EDatabaseError(
            QCoreApplication::translate("SClientDataSet", "%1: no connection to the application server")
                .arg(objectName()));
    if (ProviderName.isEmpty())
        throw EDatabaseError(QCoreApplication::translate("SClientDataSet", "%1: no provider name").arg(objectName()));
    return m_remoteServer->Provider(ProviderName);
}

bool SClientDataSet::NarrowsByCompany() const
{
    if (SMainTable.trimmed().isEmpty() || m_commandText.trimmed().isEmpty())
        return false;
    const TField *field = FindField(CompanyColumn);
    return field && !field->IsCalculated();
}

QString SClientDataSet::StatementToRead() const
{
    if (!NarrowsByCompany())
        return m_commandText;
    QString inner = m_commandText.trimmed();
    if (inner.endsWith(QLatin1Char(';')))
        inner = inner.chopped(1).trimmed();
    // On lines of its own: a comment at the end of the statement ends with its line.
    // A filter, not a choice of index: reading most of a table goes fastest in the table's order,
    // and the server narrows by company with its own index where that pays.
    return QStringLiteral("SELECT * FROM (\n%1\n) AS registros WHERE +%2 = :%3")
        .arg(inner, CompanyColumn, CompanyParameter);
}

TDataPacket SClientDataSet::InternalFetch()
{
    IProvider *provider = ResolveProvider();
    if (!NarrowsByCompany())
        return provider->Fetch(m_commandText, m_params.Values());
    QList<TParamValue> params = m_params.Values();
    const int company = Company != 0 ? Company : TApplication::Instance()->Tag;
    params.append(TParamValue{CompanyParameter, TFieldType::Smallint, company});
    return provider->Fetch(StatementToRead(), params);
}

void SClientDataSet::InternalApply(const TDelta &delta) { ResolveProvider()->ApplyUpdates({delta}); }

void SClientDataSet::ApplyUpdates(const QList<TDelta> &deltas)
{
    if (!deltas.isEmpty())
        ResolveProvider()->ApplyUpdates(deltas);
}
