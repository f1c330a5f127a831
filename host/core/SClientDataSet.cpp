#include "SClientDataSet.h"

#include "Exceptions.h"

SClientDataSet::SClientDataSet(QObject *owner) : TDataSet(owner) {}

SClientDataSet::~SClientDataSet() = default;

void SClientDataSet::SetSQL(const QStringList &lines)
{
    m_sql = lines;
    m_commandText.clear();
    for (const QString &line : lines)
        m_commandText += line + QLatin1Char('\n');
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
    QString normalised = text;
    normalised.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    m_sql = normalised.split(QLatin1Char('\n'));
    if (!m_sql.isEmpty() && m_sql.constLast().isEmpty())
        m_sql.removeLast();
    m_params.ParseStatement(m_commandText);
}

IProvider *SClientDataSet::ResolveProvider() const
{
    if (!m_remoteServer)
        throw EDatabaseError(QStringLiteral("%1: no connection to the application server").arg(objectName()));
    if (ProviderName.isEmpty())
        throw EDatabaseError(QStringLiteral("%1: no provider name").arg(objectName()));
    return m_remoteServer->Provider(ProviderName);
}

TDataPacket SClientDataSet::InternalFetch() { return ResolveProvider()->Fetch(m_commandText, m_params.Values()); }

void SClientDataSet::InternalApply(const TDelta &delta) { ResolveProvider()->ApplyUpdates({delta}); }
