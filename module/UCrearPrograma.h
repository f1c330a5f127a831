#pragma once

// Unit UCrearPrograma: the twelve exports through which a host loads, sizes and unloads the
// module and learns which application server it needs, the load sequence and the splitting of
// the host's extra parameters.

#include <QString>
#include <QtGui/qwindowdefs.h> // WId

class TfrmFormaMaestro;

// ---- Calling conventions of the exports ------------------------------------------------------
// x86-64 Linux has one calling convention, so both macros are empty there. A 32-bit Windows
// build gives each export the convention its hosts were built against: the register
// convention (C++Builder spells it __fastcall; other compilers have no exact equivalent) and
// stdcall.
#if defined(_WIN32) && !defined(_WIN64)
#define BROVAN_REGISTER_CALL __fastcall
#define BROVAN_STDCALL __stdcall
#else
#define BROVAN_REGISTER_CALL
#define BROVAN_STDCALL
#endif

// The module is built with hidden visibility: only what carries this macro leaves the library.
#if defined(_WIN32)
#define BROVAN_MODULE_EXPORT __declspec(dllexport)
#else
#define BROVAN_MODULE_EXPORT __attribute__((visibility("default")))
#endif

// Text kinds at the boundary: a COM wide string points at its first UTF-16 character, with its
// byte length in the four bytes before (host/core/BoundaryStrings.h); a runtime string points at the
// first character of the shared runtime's layout; a UTF-16 pointer is NUL-terminated. A null
// pointer of any kind is the empty text.
using BSTR = char16_t *;
using RtlString = char16_t *;

extern "C" {

// Load: stores the session in the host globals, splits the extra parameters, records the
// server identity and creates the data module, the main form and the lookup dialog. Returns
// the main form's window handle. An error while the objects are created reaches the caller as
// the host framework's exception; the objects created before it stay for the unload.
// `ignored` is never read.
BROVAN_MODULE_EXPORT WId BROVAN_REGISTER_CALL KOpLoadDll(void *ignored, BSTR protocolo, BSTR aliasCnx, BSTR servidor,
                                                         BSTR usuario, BSTR password, BSTR empresa, BSTR parametros,
                                                         BSTR versionFecha);
BROVAN_MODULE_EXPORT WId BROVAN_STDCALL KOpLoadDllW(void *ignored, const char16_t *protocolo, const char16_t *aliasCnx,
                                                    const char16_t *servidor, const char16_t *usuario,
                                                    const char16_t *password, const char16_t *empresa,
                                                    const char16_t *parametros, const char16_t *versionFecha);
// Unload: frees the lookup dialog, closes and frees the main form, frees the data module.
// With nothing loaded it does nothing.
BROVAN_MODULE_EXPORT void KOpUnLoadDll();

// Identity of the companion managed server component. `result` is the address of the caller's
// COM wide string variable: a string it already holds is freed with SysFreeString and a fresh
// one, which the caller frees with SysFreeString, is stored there and also returned. A null
// `result` gets nothing and the result is null, so that no string is made without an owner.
BROVAN_MODULE_EXPORT BSTR BROVAN_REGISTER_CALL getServerGuidNet(BSTR *result);
BROVAN_MODULE_EXPORT BSTR BROVAN_REGISTER_CALL getServerNameNet(BSTR *result);
BROVAN_MODULE_EXPORT BSTR BROVAN_REGISTER_CALL getServerPublicT(BSTR *result);
// The same texts as constants of the library's image: valid while the library is loaded, never
// freed by the caller. The pointer is stored in *result (unless null) and returned.
BROVAN_MODULE_EXPORT const char16_t *BROVAN_STDCALL getServerGuidNetW(const char16_t **result);
BROVAN_MODULE_EXPORT const char16_t *BROVAN_STDCALL getServerNameNetW(const char16_t **result);
BROVAN_MODULE_EXPORT const char16_t *BROVAN_STDCALL getServerPublicTW(const char16_t **result);

// Resizes of the main form, passed on to the base form; nothing while the module is not loaded.
BROVAN_MODULE_EXPORT void BROVAN_REGISTER_CALL CambiarAltura(int altura);
BROVAN_MODULE_EXPORT void BROVAN_REGISTER_CALL CambiarTamano(int ancho, int alto);
// Both texts are converted, first then second, before anything is resized: a text that is not a
// whole number throws EConvertError ("'x' no es un número entero válido") and nothing changes.
BROVAN_MODULE_EXPORT void BROVAN_STDCALL CambiarTamanoW(RtlString ancho, RtlString alto);
}

// The form that the resizes and the load's result act on: the main form while loaded.
extern TfrmFormaMaestro *gFrmActivo;

// Splits the host's extra parameters held in T into gSlParams and leaves in T the first item
// that begins with "AND" (or nothing).
void SepararParametros(QString &T);

// Creates, owned by the application object and in this order, DtmNmDlict, frmNmDlict and
// Captura.
void CrearFormas();
