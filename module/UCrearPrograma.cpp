#include "UCrearPrograma.h"

#include "BoundaryStrings.h"
#include "DLLUFORM.h"
#include "DNmDlict.h"
#include "Exceptions.h"
#include "RuntimeText.h"
#include "TApplication.h"
#include "TfrmFormaMaestro.h"
#include "UNmDlict.h"
#include "Ugnnorma.h"

#include <limits>

TfrmFormaMaestro *gFrmActivo = nullptr;

namespace {

// Identity of the application server's remote data module.
const QString kServerGUID = QStringLiteral("{A9AC459B-4F18-4960-B882-3B49A2FF0637}");
const QString kServerName = QStringLiteral("KNmDlict.KNmDlictDmr");

// Identity of the companion managed server component, as constants of the library's image:
// the W exports hand out pointers to them.
constexpr char16_t kServerGUIDNet[] = u"{7EACC0EE-DEB4-4856-B2A3-EC69F4CA24AD}";
constexpr char16_t kServerNameNet[] = u"KNmDlictBD.KNmDlict";
constexpr char16_t kPublicKeyToken[] = u"7d1f0c93b8e5a204";

QString Constant(const char16_t *text) { return QString::fromUtf16(text); }

// The session arrives as texts of one kind or the other; from here on both loads are the same.
struct TLoadArguments {
    QString protocolo, aliasCnx, servidor, usuario, password, empresa, parametros, versionFecha;
};

WId CargarModulo(const TLoadArguments &args)
{
    gStParSrv = args.servidor;
    gStParUsu = args.usuario;
    gStParPas = args.password;
    gStParEmp = args.empresa;
    gStParHpv = args.parametros;
    gStAliasCnx = args.aliasCnx;
    if (!IsBlank(gStParHpv))
        SepararParametros(gStParHpv);
    gStProtocolo = args.protocolo;

    gStServerGUID = kServerGUID;
    gStServerName = kServerName;
    gStServerGUIDNet = Constant(kServerGUIDNet);
    gStServerNameNet = Constant(kServerNameNet);
    gStPublicKeyToken = Constant(kPublicKeyToken);

    // Version before the first ";", date up to the next one; neither is trimmed.
    const QStringList parts = args.versionFecha.split(u';');
    gStVersionCliente = parts.value(0);
    gStFechaCliente = parts.value(1);

    CrearFormas();
    gFrmActivo = frmNmDlict;
    return gFrmActivo->winId();
}

// Hands out a fresh COM wide string through the caller's variable.
BSTR AssignBStr(BSTR *result, const char16_t *text)
{
    if (!result)
        return nullptr;
    if (*result)
        SysFreeString(*result);
    *result = SysAllocStringLen(text, uint32_t(std::char_traits<char16_t>::length(text)));
    return *result;
}

const char16_t *AssignConstant(const char16_t **result, const char16_t *text)
{
    if (result)
        *result = text;
    return text;
}

// Holds a reference on a runtime string for the length of a call, given back on any exit.
class TRtlReference {
public:
    explicit TRtlReference(RtlString text) : m_text(text) { RtlAddRef(m_text); }
    ~TRtlReference() { RtlRelease(m_text); }
    TRtlReference(const TRtlReference &) = delete;
    TRtlReference &operator=(const TRtlReference &) = delete;

private:
    RtlString m_text;
};

// Frees an object created through the application: it leaves the application's ownership
// first, so the application never frees it a second time.
template <typename T> void Liberar(T *&object)
{
    T *doomed = object;
    object = nullptr;
    TApplication::Instance()->Release(doomed);
    delete doomed;
}

} // namespace

void CrearFormas()
{
    TApplication *app = TApplication::Instance();
    app->CreateForm(DtmNmDlict, app);
    app->CreateForm(frmNmDlict, app);
    app->CreateForm(Captura, app);
}

extern "C" {

WId BROVAN_REGISTER_CALL KOpLoadDll(void *, BSTR protocolo, BSTR aliasCnx, BSTR servidor, BSTR usuario, BSTR password,
                                    BSTR empresa, BSTR parametros, BSTR versionFecha)
{
    return CargarModulo({BStrToQString(protocolo), BStrToQString(aliasCnx), BStrToQString(servidor),
                         BStrToQString(usuario), BStrToQString(password), BStrToQString(empresa),
                         BStrToQString(parametros), BStrToQString(versionFecha)});
}

WId BROVAN_STDCALL KOpLoadDllW(void *, const char16_t *protocolo, const char16_t *aliasCnx, const char16_t *servidor,
                               const char16_t *usuario, const char16_t *password, const char16_t *empresa,
                               const char16_t *parametros, const char16_t *versionFecha)
{
    return CargarModulo({WideToQString(protocolo), WideToQString(aliasCnx), WideToQString(servidor),
                         WideToQString(usuario), WideToQString(password), WideToQString(empresa),
                         WideToQString(parametros), WideToQString(versionFecha)});
}

void KOpUnLoadDll()
{
    if (Captura)
        Liberar(Captura);
    if (frmNmDlict) {
        gFrmActivo = nullptr;
        // The close handling runs as for a close by the user; the form goes whatever it decided.
        frmNmDlict->close();
        Liberar(frmNmDlict);
    }
    if (DtmNmDlict)
        Liberar(DtmNmDlict);
}

BSTR BROVAN_REGISTER_CALL getServerGuidNet(BSTR *result) { return AssignBStr(result, kServerGUIDNet); }

BSTR BROVAN_REGISTER_CALL getServerNameNet(BSTR *result) { return AssignBStr(result, kServerNameNet); }

BSTR BROVAN_REGISTER_CALL getServerPublicT(BSTR *result) { return AssignBStr(result, kPublicKeyToken); }

const char16_t *BROVAN_STDCALL getServerGuidNetW(const char16_t **result)
{
    return AssignConstant(result, kServerGUIDNet);
}

const char16_t *BROVAN_STDCALL getServerNameNetW(const char16_t **result)
{
    return AssignConstant(result, kServerNameNet);
}

const char16_t *BROVAN_STDCALL getServerPublicTW(const char16_t **result)
{
    return AssignConstant(result, kPublicKeyToken);
}

void BROVAN_REGISTER_CALL CambiarAltura(int altura)
{
    if (gFrmActivo)
        gFrmActivo->CambiarAltura(altura);
}

void BROVAN_REGISTER_CALL CambiarTamano(int ancho, int alto)
{
    if (gFrmActivo)
        gFrmActivo->CambiarTamano(ancho, alto);
}

void BROVAN_STDCALL CambiarTamanoW(RtlString ancho, RtlString alto)
{
    const TRtlReference holdAncho(ancho);
    const TRtlReference holdAlto(alto);
    if (!gFrmActivo)
        return;
    const int width = StrToInt(RtlToQString(ancho));
    const int height = StrToInt(RtlToQString(alto));
    CambiarTamano(width, height);
}

} // extern "C"
