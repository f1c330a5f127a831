#pragma once

// Unit DNmDlict: the data module through which the module reads and writes the benefit
// settlement detail records, with the rules that run when a record is created, checked, posted
// and shown, and the resolution of the employee's data.

#include "TDataSet.h"

#include <QObject>
#include <QString>
#include <QVariant>

class SClientDataSet;
class SDCOMConnection;
class TDataSet;
class TField;
class TStringField;
class TDateTimeField;
class TIntegerField;
class TSmallintField;
class TFloatField;

class TDtmNmDlict : public QObject {
    Q_OBJECT
public:
    explicit TDtmNmDlict(QObject *owner = nullptr);
    ~TDtmNmDlict() override;

    // The datasets name the main form's connection (frmNmDlict.DCOMCnction) as their remote
    // server. The data module exists before the form, so the main form resolves that reference
    // when it is built, before its creation handler can open anything.
    void ResolverServidorRemoto(SDCOMConnection *connection);

    // Recomputes the derived amounts of the current record (only while it is edited or inserted).
    void CalcularValores();
    // Sets the amount group of one benefit type to zero: "C" or "H", "B", "J"; nothing otherwise.
    void LimpiarValores(const QString &pStTipo);

    // Event handlers of QryNmDlict and its fields.
    void QryNmDlictNewRecord(TDataSet *DataSet);
    void QryNmDlictBeforePost(TDataSet *DataSet);
    void QryNmDlictPostError(TDataSet *DataSet, EDatabaseError &E, TDataAction &Action);
    void QryNmDlictAfterScroll(TDataSet *DataSet);
    void QryNmDlictCalcFields(TDataSet *DataSet);
    void QryNmDlictCOD_EMPLValidate(TField *Sender);
    void QryNmDlictTIP_REGIGetText(TField *Sender, QString &Text, bool DisplayText);
    void QryNmDlictTIP_REGISetText(TField *Sender, const QString &Text);
    void QryNmDlictEST_REGIGetText(TField *Sender, QString &Text, bool DisplayText);
    void QryNmDlictEST_REGISetText(TField *Sender, const QString &Text);
    // Variable request of the report.
    void frxNmDlictGetValue(const QString &VarName, QVariant &Value);

    SClientDataSet *QryNmDlict = nullptr; // the benefit records
    SClientDataSet *QryGeneral = nullptr; // statements composed at run time
    SClientDataSet *QryGnEmpre = nullptr; // the company row of the report header

    // Persistent fields of QryNmDlict, in the dataset's order.
    TStringField *QryNmDlictACT_USUA = nullptr;
    TDateTimeField *QryNmDlictACT_HORA = nullptr;
    TStringField *QryNmDlictACT_ESTA = nullptr;
    TIntegerField *QryNmDlictCAS_CONT = nullptr;
    TSmallintField *QryNmDlictCOD_EMPR = nullptr;
    TFloatField *QryNmDlictCOD_EMPL = nullptr;
    TStringField *QryNmDlictNRO_CONT = nullptr;
    TDateTimeField *QryNmDlictFEC_RECO = nullptr;
    TStringField *QryNmDlictTIP_REGI = nullptr;
    TDateTimeField *QryNmDlictFEC_PAGO = nullptr;
    TStringField *QryNmDlictEST_REGI = nullptr;
    TStringField *QryNmDlictCOD_INTE = nullptr;
    TSmallintField *QryNmDlictCMS_EMPL = nullptr;
    TSmallintField *QryNmDlictCMS_FAMI = nullptr;
    TSmallintField *QryNmDlictCMS_CTOT = nullptr;
    TFloatField *QryNmDlictCMS_VALR = nullptr;
    TFloatField *QryNmDlictCMS_TOTA = nullptr;
    TSmallintField *QryNmDlictDES_PAGA = nullptr;
    TSmallintField *QryNmDlictALM_PAGA = nullptr;
    TSmallintField *QryNmDlictCOM_PAGA = nullptr;
    TSmallintField *QryNmDlictDES_DESC = nullptr;
    TSmallintField *QryNmDlictALM_DESC = nullptr;
    TSmallintField *QryNmDlictCOM_DESC = nullptr;
    TSmallintField *QryNmDlictDES_CTOT = nullptr;
    TSmallintField *QryNmDlictALM_CTOT = nullptr;
    TSmallintField *QryNmDlictCOM_CTOT = nullptr;
    TFloatField *QryNmDlictDES_VALR = nullptr;
    TFloatField *QryNmDlictALM_VALR = nullptr;
    TFloatField *QryNmDlictCOM_VALR = nullptr;
    TFloatField *QryNmDlictTIQ_TOTA = nullptr;
    TStringField *QryNmDlictDES_OBSE = nullptr;
    TStringField *QryNmDlictALM_OBSE = nullptr;
    TStringField *QryNmDlictCOM_OBSE = nullptr;
    TStringField *QryNmDlictnom_empl = nullptr;
    TStringField *QryNmDlictape_empl = nullptr;
    TDateTimeField *QryNmDlictFEC_NOVE = nullptr;
    TSmallintField *QryNmDlictJOR_CANT = nullptr;
    TFloatField *QryNmDlictJOR_VALR = nullptr;
    TFloatField *QryNmDlictJOR_TOTA = nullptr;

    // While it lives, new records take this server date and time (BuscarFechaServidor, asked once)
    // instead of asking the server for each: the records of one bulk entry are made at one moment.
    class TFechaDeLote {
    public:
        explicit TFechaDeLote(TDtmNmDlict &datos);
        ~TFechaDeLote();
        TFechaDeLote(const TFechaDeLote &) = delete;
        TFechaDeLote &operator=(const TFechaDeLote &) = delete;

    private:
        TDtmNmDlict &m_datos;
    };

private:
    void CrearCampos();
    QVariant FechaServidor() const;

    QVariant FFechaLote; // the server's date of the bulk entry being made; null otherwise
};

extern TDtmNmDlict *DtmNmDlict;
