/*
 * Holds the benefit records being edited and the rules applied to them between the form and the
 * remote server. The constructor builds the datasets, creates the persistent fields from one table
 * and attaches the event handlers; from then on the dataset's events drive the work. A new record
 * gets its defaults, an entered employee code brings in the contract, and a post is checked,
 * recalculated and stripped of amounts foreign to its type. QryGeneral is a shared scratch query
 * for the employee lookups, so its rows do not outlive the next lookup. Company, user and
 * connection come from the global form, which must exist before most handlers run.
 */
#include "DNmDlict.h"

#include "CodigosNmDlict.h"
#include "Exceptions.h"
#include "FormatSettings.h"
#include "SClientDataSet.h"
#include "SDCOMConnection.h"
#include "TField.h"
#include "UNmDlict.h"

#include <cmath>
#include <limits>

// Starts null, and the constructor below does not set it; the code that creates the module has to.
TDtmNmDlict *DtmNmDlict = nullptr;

namespace {

// Gives the three datasets of the module the same starting settings; only the object name and the
// provider differ.
SClientDataSet *NewDataSet(QObject *owner, const char *name, const QString &providerName)
{
    auto *dataSet = new SClientDataSet(owner);
    dataSet->setObjectName(QLatin1String(name));
    dataSet->ProviderName = providerName;
    dataSet->Company = 0;
    dataSet->SAuditFields = false;
    return dataSet;
}

// Selects the field class that CrearCampo builds. The typed pointers fetched later in CrearCampos
// must agree with it.
enum class Clase { Texto, FechaHora, Entero, Corto, Real };
constexpr TProviderFlags kDefault = pfInUpdate | pfInWhere;
// Marks the columns that together identify a record. Type, state and both dates belong to the key,
// so one employee can have several records as long as one of these differs.
constexpr TProviderFlags kLlave = pfInUpdate | pfInWhere | pfInKey;

// The persistent fields of QryNmDlict, in the dataset's order.
struct DefinicionCampo {
    // Serves three times: as the field's name, as the ending of its object name, and as the text
    // by which CrearCampos finds it again. A rename must be made in both places.
    const char *columna;
    Clase clase;
    // Read only for Texto, as is fijo; the other classes have no use for a length and carry 0.
    int tamano;
    bool fijo;
    bool requerido;
    bool visible;
    // The two calculated name fields carry 0 here, which keeps them out of the updates sent to the
    // server and out of their search conditions.
    TProviderFlags flags;
    bool moneda;
    const char16_t *etiqueta;
    bool calculado;
};

constexpr DefinicionCampo kCampos[] = {
    {"ACT_USUA", Clase::Texto, 8, false, true, false, kDefault, false, u"", false},
    {"ACT_HORA", Clase::FechaHora, 0, false, true, false, kDefault, false, u"", false},
    {"ACT_ESTA", Clase::Texto, 1, true, true, false, kDefault, false, u"", false},
    {"CAS_CONT", Clase::Entero, 0, false, false, false, kDefault, false, u"", false},
    {"COD_EMPR", Clase::Corto, 0, false, true, false, kLlave, false, u"", false},
    {"COD_EMPL", Clase::Real, 0, false, true, true, kLlave, false, u"Identificación Empleado", false},
    {"NRO_CONT", Clase::Texto, 12, true, true, true, kLlave, false, u"Número de Contrato", false},
    {"FEC_RECO", Clase::FechaHora, 0, false, true, true, kLlave, false, u"Fecha", false},
    {"TIP_REGI", Clase::Texto, 1, true, true, true, kLlave, false, u"Tipo Beneficio", false},
    {"FEC_PAGO", Clase::FechaHora, 0, false, true, true, kLlave, false, u"Fecha de Pago", false},
    {"EST_REGI", Clase::Texto, 1, true, true, true, kLlave, false, u"Estado Registro", false},
    {"COD_INTE", Clase::Texto, 20, false, false, true, kDefault, false, u"Código Interno", false},
    {"CMS_EMPL", Clase::Corto, 0, false, false, true, kDefault, false, u"Cant. Empleado", false},
    {"CMS_FAMI", Clase::Corto, 0, false, false, true, kDefault, false, u"Cant. Familiar", false},
    {"CMS_CTOT", Clase::Corto, 0, false, false, true, kDefault, false, u"Total (Empl+Fami)", false},
    {"CMS_VALR", Clase::Real, 0, false, false, true, kDefault, true, u"Valor Comisariato", false},
    {"CMS_TOTA", Clase::Real, 0, false, false, true, kDefault, true, u"Total Comisariato", false},
    {"DES_PAGA", Clase::Corto, 0, false, false, true, kDefault, false, u"Desayuno Paga", false},
    {"ALM_PAGA", Clase::Corto, 0, false, false, true, kDefault, false, u"Almuerzo Paga", false},
    {"COM_PAGA", Clase::Corto, 0, false, false, true, kDefault, false, u"Comida Paga", false},
    {"DES_DESC", Clase::Corto, 0, false, false, true, kDefault, false, u"Desayuno Descuento", false},
    {"ALM_DESC", Clase::Corto, 0, false, false, true, kDefault, false, u"Almuerzo Descuento", false},
    {"COM_DESC", Clase::Corto, 0, false, false, true, kDefault, false, u"Comida Descuento", false},
    {"DES_CTOT", Clase::Corto, 0, false, false, true, kDefault, false, u"Desayuno Derecho", false},
    {"ALM_CTOT", Clase::Corto, 0, false, false, true, kDefault, false, u"Almuerzo Derecho", false},
    {"COM_CTOT", Clase::Corto, 0, false, false, true, kDefault, false, u"Comida Derecho", false},
    {"DES_VALR", Clase::Real, 0, false, false, true, kDefault, true, u"Desayuno Valor Ración", false},
    {"ALM_VALR", Clase::Real, 0, false, false, true, kDefault, true, u"Almuerzo Valor Ración", false},
    {"COM_VALR", Clase::Real, 0, false, false, true, kDefault, true, u"Comida Valor Ración", false},
    {"TIQ_TOTA", Clase::Real, 0, false, false, true, kDefault, true, u"Total Bonos", false},
    {"DES_OBSE", Clase::Texto, 150, false, false, true, kDefault, false, u"Desayuno Descripción", false},
    {"ALM_OBSE", Clase::Texto, 150, false, false, true, kDefault, false, u"Almuerzo Descripción", false},
    {"COM_OBSE", Clase::Texto, 150, false, false, true, kDefault, false, u"Comida Descripción", false},
    {"nom_empl", Clase::Texto, 60, false, false, false, 0, false, u"", true},
    {"ape_empl", Clase::Texto, 60, false, false, false, 0, false, u"", true},
    {"FEC_NOVE", Clase::FechaHora, 0, false, false, true, kDefault, false, u"Fecha Novedad", false},
    {"JOR_CANT", Clase::Corto, 0, false, false, true, kDefault, false, u"Cant. Racion", false},
    {"JOR_VALR", Clase::Real, 0, false, false, true, kDefault, true, u"Valor Racion", false},
    {"JOR_TOTA", Clase::Real, 0, false, false, true, kDefault, true, u"Total Jornada Anticipada", false},
};

// Builds the field in two steps: the switch handles what depends on the class, such as length and
// fixed width, and the shared properties are set once afterwards through the base pointer.
TField *CrearCampo(TDataSet *dataSet, const DefinicionCampo &definicion)
{
    const QString nombre = QLatin1String(definicion.columna);
    const TFieldKind tipo = definicion.calculado ? TFieldKind::fkCalculated : TFieldKind::fkData;
    TField *campo = nullptr;
    // There is no default branch, so a new Clase value needs its own case; without one, campo
    // would still be null when its properties are set below.
    switch (definicion.clase) {
    case Clase::Texto: {
        auto *texto = new TStringField(dataSet, nombre, definicion.tamano, tipo);
        texto->FixedChar = definicion.fijo;
        campo = texto;
        break;
    }
    case Clase::FechaHora:
        campo = new TDateTimeField(dataSet, nombre, tipo);
        break;
    case Clase::Entero:
        campo = new TIntegerField(dataSet, nombre, tipo);
        break;
    case Clase::Corto:
        campo = new TSmallintField(dataSet, nombre, tipo);
        break;
    case Clase::Real:
        campo = new TFloatField(dataSet, nombre, tipo);
        break;
    }
    campo->setObjectName(QStringLiteral("QryNmDlict") + nombre);
    campo->Required = definicion.requerido;
    campo->Visible = definicion.visible;
    campo->ProviderFlags = definicion.flags;
    campo->Currency = definicion.moneda;
    campo->DisplayLabel = QString::fromUtf16(definicion.etiqueta);
    return campo;
}

// The cast is not checked at run time. Asking for TFloatField on a column declared Corto would
// compile and then misbehave, so T must follow the column's Clase in kCampos.
template <typename T> T *Campo(TDataSet *dataSet, const char *columna)
{
    return static_cast<T *>(dataSet->FieldByName(QLatin1String(columna)));
}

} // namespace

TDtmNmDlict::TDtmNmDlict(QObject *owner) : QObject(owner)
{
    setObjectName(QStringLiteral("DtmNmDlict"));

    QryNmDlict = NewDataSet(this, "QryNmDlict", QStringLiteral("DtsPNmDlict"));
    QryNmDlict->SetCommandText(QStringLiteral("SELECT * FROM NM_DLICT"));
    QryNmDlict->SMainTable = QStringLiteral("NM_DLICT");

    QryGeneral = NewDataSet(this, "QryGeneral", QStringLiteral("DtsPGeneral"));

    QryGnEmpre = NewDataSet(this, "QryGnEmpre", QStringLiteral("DtsPEmpresa"));
    QryGnEmpre->SetSQL({QStringLiteral("select nom_empr,nit_empr,bmp_repo from gn_empre"), QStringLiteral("where"),
                        QStringLiteral("cod_empr = :CODEMPR")});
    // The parameter comes from the :CODEMPR marker, so the statement has to be set before it is
    // looked up. Only its type is fixed here; no value is bound.
    QryGnEmpre->ParamByName(QStringLiteral("CODEMPR")).DataType = TFieldType::Integer;

    // Runs after QryNmDlict exists, since the fields are created on it, and before the dataset
    // handlers are attached, since those use the field pointers it fills.
    CrearCampos();

    QryNmDlict->BeforePost = [this](TDataSet *dataSet) { QryNmDlictBeforePost(dataSet); };
    QryNmDlict->AfterScroll = [this](TDataSet *dataSet) { QryNmDlictAfterScroll(dataSet); };
    QryNmDlict->OnCalcFields = [this](TDataSet *dataSet) { QryNmDlictCalcFields(dataSet); };
    QryNmDlict->OnNewRecord = [this](TDataSet *dataSet) { QryNmDlictNewRecord(dataSet); };
    QryNmDlict->OnPostError = [this](TDataSet *dataSet, EDatabaseError &error, TDataAction &action) {
        QryNmDlictPostError(dataSet, error, action);
    };
}

TDtmNmDlict::~TDtmNmDlict() = default;

// Works in three passes: it creates the fields in table order, stores a typed pointer to each,
// then attaches the field events. The pointers cannot be fetched earlier, because FieldByName
// finds only fields that have been created.
void TDtmNmDlict::CrearCampos()
{
    for (const DefinicionCampo &definicion : kCampos)
        CrearCampo(QryNmDlict, definicion);

    QryNmDlictACT_USUA = Campo<TStringField>(QryNmDlict, "ACT_USUA");
    QryNmDlictACT_HORA = Campo<TDateTimeField>(QryNmDlict, "ACT_HORA");
    QryNmDlictACT_ESTA = Campo<TStringField>(QryNmDlict, "ACT_ESTA");
    QryNmDlictCAS_CONT = Campo<TIntegerField>(QryNmDlict, "CAS_CONT");
    QryNmDlictCOD_EMPR = Campo<TSmallintField>(QryNmDlict, "COD_EMPR");
    QryNmDlictCOD_EMPL = Campo<TFloatField>(QryNmDlict, "COD_EMPL");
    QryNmDlictNRO_CONT = Campo<TStringField>(QryNmDlict, "NRO_CONT");
    QryNmDlictFEC_RECO = Campo<TDateTimeField>(QryNmDlict, "FEC_RECO");
    QryNmDlictTIP_REGI = Campo<TStringField>(QryNmDlict, "TIP_REGI");
    QryNmDlictFEC_PAGO = Campo<TDateTimeField>(QryNmDlict, "FEC_PAGO");
    QryNmDlictEST_REGI = Campo<TStringField>(QryNmDlict, "EST_REGI");
    QryNmDlictCOD_INTE = Campo<TStringField>(QryNmDlict, "COD_INTE");
    QryNmDlictCMS_EMPL = Campo<TSmallintField>(QryNmDlict, "CMS_EMPL");
    QryNmDlictCMS_FAMI = Campo<TSmallintField>(QryNmDlict, "CMS_FAMI");
    QryNmDlictCMS_CTOT = Campo<TSmallintField>(QryNmDlict, "CMS_CTOT");
    QryNmDlictCMS_VALR = Campo<TFloatField>(QryNmDlict, "CMS_VALR");
    QryNmDlictCMS_TOTA = Campo<TFloatField>(QryNmDlict, "CMS_TOTA");
    QryNmDlictDES_PAGA = Campo<TSmallintField>(QryNmDlict, "DES_PAGA");
    QryNmDlictALM_PAGA = Campo<TSmallintField>(QryNmDlict, "ALM_PAGA");
    QryNmDlictCOM_PAGA = Campo<TSmallintField>(QryNmDlict, "COM_PAGA");
    QryNmDlictDES_DESC = Campo<TSmallintField>(QryNmDlict, "DES_DESC");
    QryNmDlictALM_DESC = Campo<TSmallintField>(QryNmDlict, "ALM_DESC");
    QryNmDlictCOM_DESC = Campo<TSmallintField>(QryNmDlict, "COM_DESC");
    QryNmDlictDES_CTOT = Campo<TSmallintField>(QryNmDlict, "DES_CTOT");
    QryNmDlictALM_CTOT = Campo<TSmallintField>(QryNmDlict, "ALM_CTOT");
    QryNmDlictCOM_CTOT = Campo<TSmallintField>(QryNmDlict, "COM_CTOT");
    QryNmDlictDES_VALR = Campo<TFloatField>(QryNmDlict, "DES_VALR");
    QryNmDlictALM_VALR = Campo<TFloatField>(QryNmDlict, "ALM_VALR");
    QryNmDlictCOM_VALR = Campo<TFloatField>(QryNmDlict, "COM_VALR");
    QryNmDlictTIQ_TOTA = Campo<TFloatField>(QryNmDlict, "TIQ_TOTA");
    QryNmDlictDES_OBSE = Campo<TStringField>(QryNmDlict, "DES_OBSE");
    QryNmDlictALM_OBSE = Campo<TStringField>(QryNmDlict, "ALM_OBSE");
    QryNmDlictCOM_OBSE = Campo<TStringField>(QryNmDlict, "COM_OBSE");
    QryNmDlictnom_empl = Campo<TStringField>(QryNmDlict, "nom_empl");
    QryNmDlictape_empl = Campo<TStringField>(QryNmDlict, "ape_empl");
    QryNmDlictFEC_NOVE = Campo<TDateTimeField>(QryNmDlict, "FEC_NOVE");
    QryNmDlictJOR_CANT = Campo<TSmallintField>(QryNmDlict, "JOR_CANT");
    QryNmDlictJOR_VALR = Campo<TFloatField>(QryNmDlict, "JOR_VALR");
    QryNmDlictJOR_TOTA = Campo<TFloatField>(QryNmDlict, "JOR_TOTA");

    QryNmDlictCOD_EMPL->OnValidate = [this](TField *sender) { QryNmDlictCOD_EMPLValidate(sender); };
    // The field holds the code while the user sees and types the label. Code in this module that
    // needs the code reads AsString, as the comparisons with "C" or "B" do, and not the displayed
    // text.
    QryNmDlictTIP_REGI->OnGetText = [this](TField *sender, QString &text, bool display) {
        QryNmDlictTIP_REGIGetText(sender, text, display);
    };
    QryNmDlictTIP_REGI->OnSetText = [this](TField *sender, const QString &text) {
        QryNmDlictTIP_REGISetText(sender, text);
    };
    QryNmDlictEST_REGI->OnGetText = [this](TField *sender, QString &text, bool display) {
        QryNmDlictEST_REGIGetText(sender, text, display);
    };
    QryNmDlictEST_REGI->OnSetText = [this](TField *sender, const QString &text) {
        QryNmDlictEST_REGISetText(sender, text);
    };
}

// Gives all three datasets the same connection. They have none until this is called, so it must
// come before the first one is opened.
void TDtmNmDlict::ResolverServidorRemoto(SDCOMConnection *connection)
{
    for (SClientDataSet *dataSet : {QryNmDlict, QryGeneral, QryGnEmpre})
        dataSet->SetRemoteServer(connection);
}

// ---- derived amounts --------------------------------------------------------------------------

void TDtmNmDlict::CalcularValores()
{
    // Fields can be written only while the record is being edited or inserted, so a call made
    // while browsing does nothing.
    if (!QryNmDlict->IsEditing())
        return;
    // Counts add up as 32-bit integers; a result outside 16 bits is refused by its field.
    QryNmDlictCMS_CTOT->SetAsInteger(QryNmDlictCMS_EMPL->AsInteger() + QryNmDlictCMS_FAMI->AsInteger());
    // Reads back the count stored just above, so that line must come first: 2 employees and 3
    // relatives give 5, and at 1000 each the total is 5000. The count is widened to double so the
    // product is not bound by integer range.
    QryNmDlictCMS_TOTA->SetAsFloat(double(QryNmDlictCMS_CTOT->AsInteger()) * QryNmDlictCMS_VALR->AsFloat());
    // What is paid is the entitlement less the discount: 20 breakfasts with 3 discounted leave 17.
    // The same holds for the other two meals.
    QryNmDlictDES_PAGA->SetAsInteger(QryNmDlictDES_CTOT->AsInteger() - QryNmDlictDES_DESC->AsInteger());
    QryNmDlictALM_PAGA->SetAsInteger(QryNmDlictALM_CTOT->AsInteger() - QryNmDlictALM_DESC->AsInteger());
    QryNmDlictCOM_PAGA->SetAsInteger(QryNmDlictCOM_CTOT->AsInteger() - QryNmDlictCOM_DESC->AsInteger());
    QryNmDlictTIQ_TOTA->SetAsFloat(QryNmDlictDES_VALR->AsFloat() + QryNmDlictALM_VALR->AsFloat() +
                                   QryNmDlictCOM_VALR->AsFloat());
    QryNmDlictJOR_TOTA->SetAsFloat(double(QryNmDlictJOR_CANT->AsInteger()) * QryNmDlictJOR_VALR->AsFloat());
}

// Sets to zero the amounts of one benefit type. "C" and "H" share the same columns, so either code
// clears both, and an unknown code clears nothing. Unlike CalcularValores it does not test for
// edit mode, so the caller must be inside an insert or an edit.
void TDtmNmDlict::LimpiarValores(const QString &pStTipo)
{
    // Counts and amounts come in separate lists because the first are integer fields and the
    // second floating point; both pass as TField pointers.
    auto cero = [](std::initializer_list<TField *> conteos, std::initializer_list<TField *> valores) {
        for (TField *campo : conteos)
            campo->SetAsInteger(0);
        for (TField *campo : valores)
            campo->SetAsFloat(0.0);
    };
    if (pStTipo == QLatin1String("C") || pStTipo == QLatin1String("H")) {
        cero({QryNmDlictCMS_EMPL, QryNmDlictCMS_FAMI, QryNmDlictCMS_CTOT}, {QryNmDlictCMS_VALR, QryNmDlictCMS_TOTA});
    } else if (pStTipo == QLatin1String("B")) {
        cero({QryNmDlictDES_PAGA, QryNmDlictALM_PAGA, QryNmDlictCOM_PAGA, QryNmDlictDES_DESC, QryNmDlictALM_DESC,
              QryNmDlictCOM_DESC, QryNmDlictDES_CTOT, QryNmDlictALM_CTOT, QryNmDlictCOM_CTOT},
             {QryNmDlictDES_VALR, QryNmDlictALM_VALR, QryNmDlictCOM_VALR, QryNmDlictTIQ_TOTA});
    } else if (pStTipo == QLatin1String("J")) {
        cero({QryNmDlictJOR_CANT}, {QryNmDlictJOR_VALR, QryNmDlictJOR_TOTA});
    }
}

// ---- record lifecycle ---------------------------------------------------------------------------

QVariant TDtmNmDlict::FechaServidor() const
{
    // A date saved by a TFechaDeLote is returned without a call to the server. Otherwise each use
    // makes one remote call through the form's connection, so the form must exist.
    return FFechaLote.isValid() ? FFechaLote : frmNmDlict->DCOMCnction->Invoke(QStringLiteral("BuscarFechaServidor"));
}

// While this object lives, new records share one server date instead of asking for it one by one.
// The constructor fetches it and the destructor drops it, also when the batch ends by an
// exception.
TDtmNmDlict::TFechaDeLote::TFechaDeLote(TDtmNmDlict &datos) : m_datos(datos)
{
    // The old value is emptied first, as FechaServidor would otherwise hand it straight back
    // instead of asking the server. One batch inside another would therefore leave the outer one
    // without its saved date once the inner ends.
    m_datos.FFechaLote = QVariant();
    m_datos.FFechaLote = m_datos.FechaServidor();
}

TDtmNmDlict::TFechaDeLote::~TFechaDeLote() { m_datos.FFechaLote = QVariant(); }

// Gives a new record its user, time, status and company, and starts all amounts at zero so that
// the later sums have no empty operands.
void TDtmNmDlict::QryNmDlictNewRecord(TDataSet *)
{
    QryNmDlictACT_USUA->SetAsString(frmNmDlict->getStCodiUsua());
    const QVariant fecha = FechaServidor();
    double real = 0.0;
    bool ok = false;
    // The server's date may arrive as a date-time or as a number of days. Both are brought to the
    // numeric form and then converted back in one place, so the stored time does not depend on
    // which one came.
    if (fecha.metaType().id() == QMetaType::QDateTime) {
        real = DateTimeToOleDate(fecha.toDateTime());
        ok = fecha.toDateTime().isValid();
    } else if (fecha.isValid() && !fecha.isNull()) {
        real = fecha.toDouble(&ok);
    }
    // An empty, null or unreadable date stops the new record here, and the message names the type
    // that was received.
    if (!ok)
        throw EConvertError(QStringLiteral("No se pudo convertir la fecha del servidor (%1) en un número")
                                .arg(QString::fromLatin1(fecha.typeName() ? fecha.typeName() : "Null")));
    QryNmDlictACT_HORA->SetAsDateTime(OleDateToDateTime(real));
    QryNmDlictACT_ESTA->SetAsString(QStringLiteral("A"));
    QryNmDlictCOD_EMPR->SetAsInteger(frmNmDlict->getInCodEmpr());
    // Three calls cover all four types, because "C" also clears the columns of "H".
    LimpiarValores(QStringLiteral("C"));
    LimpiarValores(QStringLiteral("B"));
    LimpiarValores(QStringLiteral("J"));
}

// Throwing from here stops the post and leaves the record in edit. The checks run in a fixed
// order, so the user sees the first missing value only.
void TDtmNmDlict::QryNmDlictBeforePost(TDataSet *)
{
    if (QryNmDlictCOD_EMPL->IsNull())
        throw EDatabaseError(QStringLiteral("Debe seleccionar un empleado"));
    // The names are filled by QryNmDlictCalcFields only when the code matches an employee with a
    // contract in this company. One of the two is enough; the record is refused when both are
    // empty.
    if (QryNmDlictape_empl->IsNull() && QryNmDlictnom_empl->IsNull())
        throw EDatabaseError(QStringLiteral("Debe seleccionar un empleado válido"));
    if (QryNmDlictTIP_REGI->IsNull())
        throw EDatabaseError(QStringLiteral("Debe seleccionar un tipo de beneficio"));
    if (QryNmDlictEST_REGI->IsNull())
        throw EDatabaseError(QStringLiteral("Debe seleccionar un estado para el registro"));
    if (QryNmDlictFEC_RECO->IsNull())
        throw EDatabaseError(QStringLiteral("Debe seleccionar una fecha para el registro"));
    if (QryNmDlictFEC_PAGO->IsNull())
        throw EDatabaseError(QStringLiteral("Debe seleccionar una fecha de pago"));

    // Done again at this point so that the stored totals match the final counts and prices, even
    // if nothing recalculated them after the last change.
    CalcularValores();

    // The type is read afresh for each test and compared exactly with the code.
    if (QryNmDlictTIP_REGI->AsString() == QLatin1String("C") || QryNmDlictTIP_REGI->AsString() == QLatin1String("H")) {
        // Keeps only the amounts of the record's own type. A record changed from "B" to "C" keeps
        // its commissary amounts, while the meal values entered earlier go to zero and are not
        // stored.
        LimpiarValores(QStringLiteral("B"));
        LimpiarValores(QStringLiteral("J"));
    } else if (QryNmDlictTIP_REGI->AsString() == QLatin1String("B")) {
        LimpiarValores(QStringLiteral("C"));
        LimpiarValores(QStringLiteral("J"));
    } else if (QryNmDlictTIP_REGI->AsString() == QLatin1String("J")) {
        LimpiarValores(QStringLiteral("B"));
        LimpiarValores(QStringLiteral("C"));
    }
}

// Replaces a duplicate-key error with a message the user can act on; ORA-00001 is Oracle's code
// for a broken unique constraint. Other errors pass through with the action unchanged.
void TDtmNmDlict::QryNmDlictPostError(TDataSet *, EDatabaseError &E, TDataAction &)
{
    const QString mensaje = E.Message().toUpper();
    if (mensaje.contains(QLatin1String("KEY VIOLATION")) || mensaje.contains(QLatin1String("ORA-00001")))
        throw EDatabaseError(
            QStringLiteral("Ya existe un registro para el empleado en la fecha de reconocimiento y pago seleccionada"));
}

void TDtmNmDlict::QryNmDlictAfterScroll(TDataSet *)
{
    // The dataset can move while the form does not exist, so the pointer is tested. The form
    // receives the stored code, not its label.
    if (frmNmDlict)
        frmNmDlict->ActivarTipoBeneficio(QryNmDlictTIP_REGI->AsString());
}

// ---- employee data ------------------------------------------------------------------------------

void TDtmNmDlict::QryNmDlictCOD_EMPLValidate(TField *)
{
    // Employee codes are whole numbers: "1,5" under a decimal comma is a typing error, refused here
    // with the record's other values untouched.
    const double codigo = QryNmDlictCOD_EMPL->AsFloat();
    // With 1.5 the truncated value is 1, so the two differ and the entry is refused; 15 passes.
    if (codigo != std::trunc(codigo))
        throw EConvertError(QStringLiteral("El código del empleado es un número entero, y %1 no lo es")
                                .arg(QryNmDlictCOD_EMPL->AsString()));
    // Contract and internal code belong to the former employee, so they are emptied before the
    // search. If the new code finds nothing, they stay empty rather than describe someone else.
    QryNmDlictNRO_CONT->Clear();
    QryNmDlictCOD_INTE->Clear();
    QryGeneral->Close();
    if (QryNmDlictCOD_EMPL->IsNull())
        return;
    // An employee may have several contracts. ESTADO ranks them 1 for 'A', 2 for 'R' and 3 for
    // 'I', and the order by that first column puts the preferred one on top: with one 'I' and one
    // 'A' contract, the 'A' row is the one read below.
    QryGeneral->SetSQL({
        QStringLiteral("SELECT CASE CN.IND_ACTI WHEN 'A' THEN 1 WHEN 'R' THEN 2 ELSE 3 END ESTADO,"),
        QStringLiteral("BE.COD_EMPL, BE.NOM_EMPL, BE.APE_EMPL, BE.COD_INTE, CN.NRO_CONT"),
        QStringLiteral("FROM BI_EMPLE BE, NM_CONTR CN"),
        QStringLiteral("WHERE BE.COD_EMPR = CN.COD_EMPR"),
        QStringLiteral("  AND BE.COD_EMPL = CN.COD_EMPL"),
        // The number in the statement's own form, whatever the process's decimal separator.
        QStringLiteral("  AND BE.COD_EMPL = ") + QString::number(codigo, 'g', 17),
        QStringLiteral("  AND BE.COD_EMPR = ") + QString::number(frmNmDlict->getInCodEmpr()),
        QStringLiteral("  AND CN.IND_ACTI IN ('R','A','I')"),
        QStringLiteral("ORDER BY 1"),
    });
    QryGeneral->Open();
    if (!QryGeneral->IsEmpty()) {
        // Both values are taken before either is written: writing a field may recompute the
        // names, which reuse QryGeneral.
        const QString contrato = QryGeneral->FieldByName(QStringLiteral("NRO_CONT"))->AsString();
        const QString interno = QryGeneral->FieldByName(QStringLiteral("COD_INTE"))->AsString();
        QryNmDlictNRO_CONT->SetAsString(contrato);
        QryNmDlictCOD_INTE->SetAsString(interno);
    }
}

// Looks up the employee's names for the current record. They are cleared first, so each early
// return leaves both empty, which QryNmDlictBeforePost then takes as an invalid employee.
void TDtmNmDlict::QryNmDlictCalcFields(TDataSet *)
{
    QryNmDlictape_empl->Clear();
    QryNmDlictnom_empl->Clear();
    QryGeneral->Close();
    if (QryNmDlictCOD_EMPL->IsNull())
        return;
    // The code is bound as a 32-bit integer: a stored code outside that range names no employee.
    const double codigo = QryNmDlictCOD_EMPL->AsFloat();
    // A code of 3000000000 exceeds the upper limit of 2147483647 and ends here with no names,
    // before the conversion to integer below could alter it.
    if (codigo < double(std::numeric_limits<qint32>::min()) || codigo > double(std::numeric_limits<qint32>::max()))
        return;
    QryGeneral->SetCommandText(QStringLiteral(
        " SELECT BE.COD_EMPL, BE.NOM_EMPL, BE.APE_EMPL, BE.COD_INTE, CN.NRO_CONT FROM BI_EMPLE BE, NM_CONTR CN "
        "WHERE BE.COD_EMPR = CN.COD_EMPR  AND BE.COD_EMPL = CN.COD_EMPL  AND BE.COD_EMPR = :pCOD_EMPR  AND "
        "BE.COD_EMPL= :pCOD_EMPL  AND CN.IND_ACTI IN ('R','A','I')"));
    QryGeneral->ParamByName(QStringLiteral("pCOD_EMPR")).SetAsSmallInt(frmNmDlict->getInCodEmpr());
    QryGeneral->ParamByName(QStringLiteral("pCOD_EMPL")).SetAsInteger(QryNmDlictCOD_EMPL->AsInteger());
    // No order is given, unlike in the validation query: only the names are used, and they come
    // from the employee's row, not from the contract's.
    QryGeneral->Open();
    if (!QryGeneral->IsEmpty()) {
        QryNmDlictape_empl->SetAsString(QryGeneral->FieldByName(QStringLiteral("APE_EMPL"))->AsString());
        QryNmDlictnom_empl->SetAsString(QryGeneral->FieldByName(QStringLiteral("NOM_EMPL"))->AsString());
    }
}

// ---- code conversions ---------------------------------------------------------------------------

void TDtmNmDlict::QryNmDlictTIP_REGIGetText(TField *Sender, QString &Text, bool)
{
    Text = EtiquetaDeCodigo(TiposBeneficio, Sender->AsString());
}

void TDtmNmDlict::QryNmDlictTIP_REGISetText(TField *Sender, const QString &Text)
{
    const QString codigo = CodigoDeEtiqueta(TiposBeneficio, Text);
    // Text that matches no label empties the field instead of keeping the old code, and
    // QryNmDlictBeforePost then asks for a type.
    if (codigo.isNull())
        Sender->Clear();
    else
        Sender->SetAsString(codigo);
}

void TDtmNmDlict::QryNmDlictEST_REGIGetText(TField *Sender, QString &Text, bool)
{
    Text = EtiquetaDeCodigo(EstadosRegistro, Sender->AsString());
}

// Follows the same rule as the type: an unknown label leaves the state null, which is refused on
// posting.
void TDtmNmDlict::QryNmDlictEST_REGISetText(TField *Sender, const QString &Text)
{
    const QString codigo = CodigoDeEtiqueta(EstadosRegistro, Text);
    if (codigo.isNull())
        Sender->Clear();
    else
        Sender->SetAsString(codigo);
}

// ---- report variables ---------------------------------------------------------------------------

void TDtmNmDlict::frxNmDlictGetValue(const QString &VarName, QVariant &Value)
{
    if (VarName == QLatin1String("Usuario"))
        Value = frmNmDlict->getStCodiUsua();
    if (VarName == QLatin1String("Programa"))
        Value = frmNmDlict->getStNombProg();
    if (VarName == QLatin1String("FormatoFecha"))
        Value = FormatSettings::Instance().ShortDateFormat;
}
