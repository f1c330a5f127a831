#include "DLLUFORM.h"

#include "SClientDataSet.h"
#include "UCrearPrograma.h"

TCaptura *Captura = nullptr;
bool gBoDobleClick = false;
const QStringList *gSlTitulos = nullptr;
QString gStUltimaBusqueda;

TCaptura::TCaptura(QObject *owner)
    : QDialog(qobject_cast<QWidget *>(owner))
{
    RunConstructionHook("TCaptura");
    setObjectName(QStringLiteral("Captura"));

    CdsTmp = new SClientDataSet(this);
    CdsTmp->setObjectName(QStringLiteral("CdsTmp"));
    CdsTmp->ProviderName = QStringLiteral("DtsPTemporal");
    CdsTmp->Company = 0;
    CdsTmp->SAuditFields = false;
}

TCaptura::~TCaptura() = default;
