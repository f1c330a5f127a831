/*
 * Builds benefit records for many employees, or one new state for many records, by running each
 * through the dataset's own rules and collecting the resulting changes. Lines of text become
 * entries, each entry becomes a preview row with either a change or a reason, and the changes of
 * the valid rows are sent together; a state change collects its changes from rows already loaded.
 * Both paths end in the same sending step, which matches a change to its description by position.
 * The work is done on the shared QryNmDlict, so its edit state, controls and AfterScroll handler
 * are restored on every way out.
 */
#include "TLoteNmDlict.h"

#include "DNmDlict.h"
#include "Exceptions.h"
#include "SClientDataSet.h"
#include "TApplication.h"
#include "TField.h"
#include "UNmDlict.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <cmath>
#include <limits>
#include <utility>

namespace {

// The key for finding repeats, used both for the rows read from the server and for those of the
// preview. The contract is trimmed so that padding does not hide a match: 1234 with " 77 " gives
// "1234|77".
QString Clave(double codigo, const QString &contrato)
{
    return QString::number(codigo, 'g', 17) + u'|' + contrato.trimmed();
}

// While the rules run for many records, the controls on the list neither repaint nor follow them,
// and the form shows the page of the record current at the end only, not of every record passed.
struct TSinControles {
    explicit TSinControles(SClientDataSet *registros)
        : m_registros(registros), m_despuesDeMover(std::exchange(registros->AfterScroll, nullptr))
    {
        m_registros->DisableControls();
    }
    // Runs on an exception too, so the list cannot stay frozen. The handler is back in place
    // before the controls are enabled, and is then called once for the final record, unless the
    // dataset is closed or empty. That call goes through Guard because an exception leaving a
    // destructor ends the program.
    ~TSinControles()
    {
        m_registros->AfterScroll = m_despuesDeMover;
        m_registros->EnableControls();
        if (m_despuesDeMover && m_registros->Active() && !m_registros->IsEmpty())
            TApplication::Instance()->Guard([this] { m_despuesDeMover(m_registros); });
    }
    SClientDataSet *m_registros;
    TDataSet::TDataSetNotifyEvent m_despuesDeMover;
};

} // namespace

QList<TEntradaLote> TLoteNmDlict::LeerCodigos(const QString &texto)
{
    static const QRegularExpression kDigitos(QStringLiteral("^[0-9]+$"));
    QList<TEntradaLote> entradas;
    // A carriage return and line feed make one end of line; a carriage return alone makes one too.
    QString normal = texto;
    normal.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList lineas = normal.split(QLatin1Char('\n'));
    int numero = 0;
    for (const QString &original : lineas) {
        ++numero;
        const QString linea = original.trimmed();
        if (linea.isEmpty())
            continue;
        TEntradaLote entrada;
        entrada.linea = numero;
        entrada.texto = linea;
        if (kDigitos.match(linea).hasMatch()) {
            bool ok = false;
            const qlonglong valor = linea.toLongLong(&ok);
            // More digits than 64 bits can hold make ok false; the second test handles the rest.
            // 2147483647 is accepted and 2147483648 is refused.
            if (!ok || valor > std::numeric_limits<qint32>::max())
                entrada.error = QStringLiteral("Línea %1: el código %2 está fuera del rango de los códigos de empleado")
                                    .arg(numero)
                                    .arg(linea);
            else
                entrada.codigo = double(valor);
        } else {
            // A number with decimals, written either way, is a typing error of its own.
            QString numeral = linea;
            // Comma and point both count as the decimal mark: "12,0" is taken as code 12, "12,5"
            // is reported as not whole, and "abc" as no code.
            numeral.replace(QLatin1Char(','), QLatin1Char('.'));
            bool ok = false;
            const double valor = QLocale::c().toDouble(numeral, &ok);
            if (ok && valor >= 0 && valor == std::trunc(valor) && valor <= std::numeric_limits<qint32>::max())
                entrada.codigo = valor;
            else if (ok)
                entrada.error = QStringLiteral("Línea %1: %2 no es un número entero").arg(numero).arg(linea);
            else
                entrada.error = QStringLiteral("Línea %1: \"%2\" no es un código de empleado").arg(numero).arg(linea);
        }
        entradas.append(entrada);
    }
    return entradas;
}

// The outer trim removes the space that join leaves when one of the two names is empty; with both
// empty only the code is given. Code and name go in through one arg call, so a percent sign in a
// name is not read as a place marker.
QString TLoteNmDlict::Empleado(double codigo, const QString &nombres, const QString &apellidos)
{
    const QString nombre = QStringList{nombres.trimmed(), apellidos.trimmed()}.join(QLatin1Char(' ')).trimmed();
    const QString numero = QString::number(codigo, 'g', 17);
    return nombre.isEmpty() ? numero : QStringLiteral("%1 %2").arg(numero, nombre);
}

// Runs the post-error handler by hand on an error made from the server's text. If the handler
// raises its own message, that one is returned; if it raises nothing, the server's text stands.
// The action it may set is ignored.
QString TLoteNmDlict::MotivoDelServidor(const QString &mensaje) const
{
    EDatabaseError error(mensaje);
    TDataAction accion = TDataAction::daFail;
    try {
        m_datos.QryNmDlictPostError(m_datos.QryNmDlict, error, accion);
    } catch (const Exception &regla) {
        return regla.Message();
    }
    return mensaje;
}

// Gives one row per entry, in the order of the entries. Each record is appended, filled and
// checked on the dataset, then either taken out as a change or cancelled.
QList<TRegistroLote> TLoteNmDlict::Preparar(const QList<TEntradaLote> &entradas, const QVariantMap &plantilla)
{
    SClientDataSet *registros = m_datos.QryNmDlict;
    registros->CheckBrowseMode();

    // The records these would collide with: same company, type, state, date and payment date,
    // read once for all of them.
    QSet<QString> existentes;
    const QVariant tipo = plantilla.value(QStringLiteral("TIP_REGI"));
    const QVariant estado = plantilla.value(QStringLiteral("EST_REGI"));
    const QVariant fecha = plantilla.value(QStringLiteral("FEC_RECO"));
    const QVariant pago = plantilla.value(QStringLiteral("FEC_PAGO"));
    // If any of the four values is null the query is skipped and the set stays empty, so no row is
    // marked as already recorded.
    if (!tipo.isNull() && !estado.isNull() && !fecha.isNull() && !pago.isNull()) {
        SClientDataSet *general = m_datos.QryGeneral;
        general->Close();
        general->SetCommandText(QStringLiteral(
            "SELECT COD_EMPL, NRO_CONT FROM NM_DLICT WHERE COD_EMPR = :pCOD_EMPR AND TIP_REGI = :pTIP_REGI "
            "AND EST_REGI = :pEST_REGI AND FEC_RECO = :pFEC_RECO AND FEC_PAGO = :pFEC_PAGO"));
        general->ParamByName(QStringLiteral("pCOD_EMPR")).SetAsSmallInt(frmNmDlict->getInCodEmpr());
        general->ParamByName(QStringLiteral("pTIP_REGI")).SetAsString(tipo.toString());
        general->ParamByName(QStringLiteral("pEST_REGI")).SetAsString(estado.toString());
        general->ParamByName(QStringLiteral("pFEC_RECO")).SetAsDateTime(fecha.toDateTime());
        general->ParamByName(QStringLiteral("pFEC_PAGO")).SetAsDateTime(pago.toDateTime());
        general->Open();
        const TField *codigo = general->FieldByName(QStringLiteral("COD_EMPL"));
        const TField *contrato = general->FieldByName(QStringLiteral("NRO_CONT"));
        for (general->First(); !general->Eof(); general->Next())
            existentes.insert(Clave(codigo->AsFloat(), contrato->AsString()));
        general->Close();
    }

    QList<TRegistroLote> filas;
    filas.reserve(entradas.size());
    QHash<QString, int> enLista; // employee and contract → row of the preview
    // Both guards span the whole loop and end in reverse order: the shared date is dropped first,
    // then the controls return and the scroll handler runs.
    TSinControles sinControles(registros);
    const TDtmNmDlict::TFechaDeLote fechaDeLote(m_datos);
    for (const TEntradaLote &entrada : entradas) {
        TRegistroLote fila;
        fila.entrada = entrada;
        if (!entrada.error.isEmpty()) {
            fila.motivo = entrada.error;
            filas.append(fila);
            continue;
        }
        try {
            registros->Append();
            // A row refused below is still being inserted when the block ends, and so is one whose
            // rules raise. Cancelling here leaves the dataset ready for the next Append.
            auto cancelar = qScopeGuard([registros] {
                if (registros->IsEditing())
                    registros->Cancel();
            });
            m_datos.QryNmDlictCOD_EMPL->SetAsFloat(entrada.codigo);
            // The contract picked in the lookup goes in after the code, as the form's employee
            // selection writes it.
            if (!entrada.contrato.isEmpty()) {
                m_datos.QryNmDlictCOD_INTE->SetAsString(entrada.interno);
                m_datos.QryNmDlictNRO_CONT->SetAsString(entrada.contrato);
            }
            // These values replace the new-record defaults. The map is walked in key order, so
            // amounts such as CMS_VALR are written before TIP_REGI.
            for (auto valor = plantilla.cbegin(); valor != plantilla.cend(); ++valor)
                registros->FieldByName(valor.key())->SetValue(valor.value());
            // Read back from the record, because for a pasted code the contract comes from the
            // rules and not from the entry. A pasted code and a picked one that lead to the same
            // contract therefore share a key.
            fila.contrato = m_datos.QryNmDlictNRO_CONT->AsString().trimmed();
            fila.interno = m_datos.QryNmDlictCOD_INTE->AsString();
            fila.nombres = m_datos.QryNmDlictnom_empl->AsString();
            fila.apellidos = m_datos.QryNmDlictape_empl->AsString();
            const QString clave = Clave(entrada.codigo, fila.contrato);
            // The first reason that fits is the one shown. enLista holds indexes from 0, so a
            // repeat of the row at index 4 is reported as row 5.
            if (fila.contrato.isEmpty() || (fila.nombres.isEmpty() && fila.apellidos.isEmpty()))
                fila.motivo = QStringLiteral("Sin contrato vigente (A, R o I) en la empresa");
            else if (const auto antes = enLista.constFind(clave); antes != enLista.cend())
                fila.motivo = QStringLiteral("Repetido: ya está en la fila %1").arg(*antes + 1);
            else if (existentes.contains(clave))
                fila.motivo = QStringLiteral("Ya tiene un registro de ese tipo y estado para esas fechas");
            else
                fila.cambio = registros->PostToDelta();
            // The row is not appended yet, so the size of the list is the index it will get.
            // Refused rows are not entered, and so never count as the first occurrence.
            if (fila.Valido())
                enLista.insert(clave, int(filas.size()));
        } catch (const EAbort &) {
            // An abort stops the whole preview, while another exception becomes the reason of its
            // row and the loop goes on.
            throw;
        } catch (const Exception &error) {
            fila.motivo = error.Message();
        }
        filas.append(fila);
    }
    return filas;
}

TResultadoLote TLoteNmDlict::Registrar(const QList<TRegistroLote> &registros)
{
    QList<TDelta> cambios;
    QStringList quienes;
    for (const TRegistroLote &fila : registros) {
        if (!fila.Valido())
            continue;
        cambios.append(fila.cambio);
        quienes.append(Empleado(fila.entrada.codigo, fila.nombres, fila.apellidos) +
                       QStringLiteral(" (contrato %1)").arg(fila.contrato));
    }
    return Enviar(cambios, quienes);
}

TResultadoLote TLoteNmDlict::CambiarEstado(const QList<int> &filas, const QString &estado)
{
    SClientDataSet *lista = m_datos.QryNmDlict;
    lista->CheckBrowseMode();
    TResultadoLote resultado;
    QList<TDelta> cambios;
    QStringList quienes;
    {
        // The block ends before anything is sent, so position, controls and handler are already
        // restored by then.
        TSinControles sinControles(lista);
        const int actual = lista->RecNo();
        // Declared after sinControles and so run before it: the cursor is back on the clerk's
        // record when the scroll handler is called.
        auto volver = qScopeGuard([&] {
            if (actual > 0 && actual <= lista->RecordCount())
                lista->SetRecNo(actual);
        });
        for (const int fila : filas) {
            if (fila < 0 || fila >= lista->RecordCount())
                continue;
            // The given rows count from 0 and RecNo from 1, so row 0 is record 1. Rows outside the
            // list are passed over above.
            lista->SetRecNo(fila + 1);
            if (m_datos.QryNmDlictEST_REGI->AsString() == estado)
                continue;
            const QString quien = QStringLiteral("%1, %2 del %3")
                                      .arg(Empleado(m_datos.QryNmDlictCOD_EMPL->AsFloat(),
                                                    m_datos.QryNmDlictnom_empl->AsString(),
                                                    m_datos.QryNmDlictape_empl->AsString()),
                                           m_datos.QryNmDlictTIP_REGI->DisplayText(),
                                           m_datos.QryNmDlictFEC_RECO->DisplayText());
            try {
                lista->Edit();
                auto cancelar = qScopeGuard([lista] {
                    if (lista->IsEditing())
                        lista->Cancel();
                });
                m_datos.QryNmDlictEST_REGI->SetAsString(estado);
                // If the post raises, neither list grows, which keeps each description at the
                // index of its change.
                cambios.append(lista->PostToDelta());
                quienes.append(quien);
            } catch (const EAbort &) {
                throw;
            } catch (const Exception &error) {
                resultado.rechazos.append(QStringLiteral("%1: %2").arg(quien, error.Message()));
            }
        }
    }
    // All or nothing: a record the rules refuse stops the whole change before anything is sent.
    if (!resultado.rechazos.isEmpty())
        return resultado;
    return Enviar(cambios, quienes);
}

TResultadoLote TLoteNmDlict::Enviar(const QList<TDelta> &cambios, const QStringList &quienes)
{
    TResultadoLote resultado;
    // Nothing to send counts as success with zero records.
    if (cambios.isEmpty())
        return resultado;
    SClientDataSet *lista = m_datos.QryNmDlict;
    // EDeltasRefused tells by index which changes were refused. A plain database error names none,
    // so with several changes it is passed on to the caller instead of being blamed on one record.
    try {
        lista->ApplyUpdates(cambios);
    } catch (const EDeltasRefused &error) {
        for (const EDeltasRefused::TRefusal &rechazo : error.Refusals())
            resultado.rechazos.append(
                QStringLiteral("%1: %2").arg(quienes.value(rechazo.delta), MotivoDelServidor(rechazo.message)));
        return resultado;
    } catch (const EDatabaseError &error) {
        // A single change is refused with its own error.
        if (cambios.size() != 1)
            throw;
        resultado.rechazos.append(QStringLiteral("%1: %2").arg(quienes.front(), MotivoDelServidor(error.Message())));
        return resultado;
    }
    resultado.registrados = int(cambios.size());
    if (lista->Active())
        lista->Refresh();
    return resultado;
}
