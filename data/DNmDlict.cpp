#include "DNmDlict.h"

#include "SClientDataSet.h"
#include "UCrearPrograma.h"

TDtmNmDlict *DtmNmDlict = nullptr;

namespace {

SClientDataSet *NewDataSet(QObject *owner, const char *name, const QString &providerName)
{
    auto *dataSet = new SClientDataSet(owner);
    dataSet->setObjectName(QLatin1String(name));
    dataSet->ProviderName = providerName;
    dataSet->Company = 0;
    dataSet->SAuditFields = false;
    return dataSet;
}

} // namespace

TDtmNmDlict::TDtmNmDlict(QObject *owner)
    : QObject(owner)
{
    RunConstructionHook("TDtmNmDlict");
    setObjectName(QStringLiteral("DtmNmDlict"));

    QryNmDlict = NewDataSet(this, "QryNmDlict", QStringLiteral("DtsPNmDlict"));
    QryNmDlict->SetCommandText(QStringLiteral("SELECT * FROM NM_DLICT"));
    QryNmDlict->SMainTable = QStringLiteral("NM_DLICT");

    QryGeneral = NewDataSet(this, "QryGeneral", QStringLiteral("DtsPGeneral"));

    QryGnEmpre = NewDataSet(this, "QryGnEmpre", QStringLiteral("DtsPEmpresa"));
    QryGnEmpre->SetSQL({QStringLiteral("select nom_empr,nit_empr,bmp_repo from gn_empre"), QStringLiteral("where"),
            QStringLiteral("cod_empr = :CODEMPR")});
    QryGnEmpre->Params().Clear();
    QryGnEmpre->Params().CreateParam(QStringLiteral("CODEMPR"), TFieldType::Integer);
}

TDtmNmDlict::~TDtmNmDlict() = default;

void TDtmNmDlict::ResolverServidorRemoto(SDCOMConnection *connection)
{
    for (SClientDataSet *dataSet : {QryNmDlict, QryGeneral, QryGnEmpre})
        dataSet->SetRemoteServer(connection);
}
