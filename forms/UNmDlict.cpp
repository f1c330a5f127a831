#include "UNmDlict.h"

#include "DNmDlict.h"
#include "SClientDataSet.h"
#include "SDCOMConnection.h"
#include "TApplication.h"
#include "TDataSet.h"
#include "TKNotas.h"
#include "TKSDBQbe.h"
#include "UCrearPrograma.h"
#include "Ugnnorma.h"

TfrmNmDlict *frmNmDlict = nullptr;

TfrmNmDlict::TfrmNmDlict(QObject *owner)
    : TfrmFormaMaestro(owner)
{
    RunConstructionHook("TfrmNmDlict");
    setObjectName(QStringLiteral("frmNmDlict"));
    setWindowTitle(QStringLiteral("frmNmDlict"));

    DCOMCnction->ServerGUID = QStringLiteral("{A9AC459B-4F18-4960-B882-3B49A2FF0637}");
    DCOMCnction->ServerName = QStringLiteral("KNmDlict.KNmDlictDmr");
    // The data module's datasets name this connection; they cannot open before it exists.
    if (DtmNmDlict)
        DtmNmDlict->ResolverServidorRemoto(DCOMCnction);

    KNotas1 = new TKNotas(ScBFrmContents());
    KNotas1->setObjectName(QStringLiteral("KNotas1"));
    KNotas1->Forma = QStringLiteral("frmNmDlict");
    KNotas1->Campo = QStringLiteral("COD_EMPL");
}

TfrmNmDlict::~TfrmNmDlict() = default;

void TfrmNmDlict::FormCreate(QObject *Sender)
{
    KSDBQbeFrm->SetDataset(DtmNmDlict->QryNmDlict);
    dtsFrm->SetDataSet(DtmNmDlict->QryNmDlict);
    KNotas1->SetDataset(DtmNmDlict->QryNmDlict);
    gStNombProg = QStringLiteral("KNmDlict");
    TfrmFormaMaestro::FormCreate(Sender);
    DwAsignarRptPreview({DtmNmDlict});
    ActivarTipoBeneficio(QStringLiteral("X"));
}

int TfrmNmDlict::getInCodEmpr() const { return TApplication::Instance()->Tag; }

QString TfrmNmDlict::getStCodiUsua() const { return gStCodiUsua; }

QString TfrmNmDlict::getStNombProg() const { return gStNombProg; }

void TfrmNmDlict::ActivarTipoBeneficio(const QString &pStTipo)
{
    // The benefit pages come with the form's layout; until then no page exists to show.
    Q_UNUSED(pStTipo);
}
