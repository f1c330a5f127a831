#pragma once

// One benefit record for many employees at once, and one new state for many records, through the
// data module's rules: every record is made by the rules a single post runs (the new-record
// defaults, the employee's contract lookup, the name lookup and the checks before the post) on
// QryNmDlict, and all of them go to the application server in one ApplyUpdates, one
// transaction, all or nothing.

#include "DataPacket.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

class TDtmNmDlict;

// An employee asked for: picked in the lookup (with the contract chosen there) or a line of a
// pasted column of codes.
struct TEntradaLote {
    int linea = 0;     // line of the pasted text (from 1); 0 when picked in the lookup
    QString texto;     // the line as pasted, or the code as the lookup gave it
    double codigo = 0; // the employee code, when `error` is empty
    QString contrato;  // the contract chosen in the lookup; empty: the rules' preferred one
    QString interno;   // the internal code of that contract
    QString error;     // why the line names no employee code
};

// A row of the preview: the employee with its contract and names as the rules found them, and
// either the change to post or why it cannot be posted.
struct TRegistroLote {
    TEntradaLote entrada;
    QString contrato;
    QString interno;
    QString nombres;
    QString apellidos;
    QString motivo; // empty: it can be posted
    TDelta cambio;  // the rules' change, when it can be posted
    bool Valido() const { return motivo.isEmpty(); }
};

// What a bulk post or state change did: either every change went in, or none did and the
// refused ones are named.
struct TResultadoLote {
    int registrados = 0;  // records written
    QStringList rechazos; // "employee: reason" for each refused one (nothing was written then)
    bool Exito() const { return rechazos.isEmpty(); }
};

class TLoteNmDlict {
public:
    explicit TLoteNmDlict(TDtmNmDlict &datos) : m_datos(datos) {}

    // A pasted column of employee codes: one per line, blanks and carriage returns around it
    // ignored, empty lines skipped. A line that is not a whole number in the 32-bit range is kept
    // with its error, by line.
    static QList<TEntradaLote> LeerCodigos(const QString &texto);

    // The preview of one record for each of `entradas`, with the values of `plantilla` (field
    // name → value: type, state, dates, amounts), as the rules make it. A row cannot be posted
    // when its line names no code, when the employee has no contract in state A, R or I in the
    // company, when it repeats an employee and contract already in the list, or when that
    // employee and contract already have a record with the same key (same type, state, date and
    // payment date): the server would refuse it as a duplicate.
    QList<TRegistroLote> Preparar(const QList<TEntradaLote> &entradas, const QVariantMap &plantilla);

    // Posts the rows of the preview that can be posted, in one ApplyUpdates; the list is read
    // again when they went in. Refusals of the server are named per employee.
    TResultadoLote Registrar(const QList<TRegistroLote> &registros);

    // Gives the records at `filas` (rows shown in QryNmDlict) the state `estado`, each through
    // the rules of an edit and its post, all in one ApplyUpdates with the optimistic check of
    // every row's old values: a record changed by another clerk since it was read refuses the
    // whole change and is named. Records already in that state are left out. The list is read
    // again when the change went in.
    TResultadoLote CambiarEstado(const QList<int> &filas, const QString &estado);

private:
    // Sends the changes in one ApplyUpdates; `quienes` names the record of each.
    TResultadoLote Enviar(const QList<TDelta> &cambios, const QStringList &quienes);
    // The error of a refused change as the post-error rule tells it to the clerk.
    QString MotivoDelServidor(const QString &mensaje) const;
    // The employee of a change, as the outcome names it: code, names and surnames.
    static QString Empleado(double codigo, const QString &nombres, const QString &apellidos);

    TDtmNmDlict &m_datos;
};
