/*
 * Fills the bands of a printed benefit record just before they print, reaching the report's
 * objects by name. The master band's handler reads the type and state codes, writes their labels
 * and chooses which of three child bands follows; the handlers of the child bands then write the
 * amounts. No state is kept here: visibility and the child link live on the report's bands, so
 * they last until a later record changes them.
 */
#include "frxNmDlictScript.h"

#include "FormatSettings.h"
#include "TfrxReport.h"

#include <array>
#include <utility>

namespace frxNmDlictScript {

namespace {

const QString DataSetName = QStringLiteral("QryNmDlict");

// Compares the whole code, case included: "C" finds its label, while "c" or "C " gives a null
// text.
QString lookup(const auto &table, const QString &code)
{
    for (const auto &[entryCode, label] : table)
        if (code == QLatin1String(entryCode))
            return QString::fromUtf8(label);
    return QString();
}

QString fieldCode(TfrxReport &report, const char *field)
{
    return report.FieldValue(DataSetName, QLatin1String(field)).toString();
}

void setText(TfrxReport &report, const char *object, const QString &text)
{
    // An object that the report does not have is skipped, so the remaining texts are still
    // written.
    if (TfrxView *view = report.FindObject(QLatin1String(object)))
        view->SetText(text);
}

void setMoney(TfrxReport &report, const char *object, const char *field)
{
    setText(report, object, MoneyText(report.FieldValue(DataSetName, QLatin1String(field))));
}

// Both labels are written before the type is tested, so a record of unknown type still shows its
// state, beside an empty type label.
void MasterData1OnBeforePrint(TfrxBand &sender)
{
    TfrxReport &report = *sender.Report();
    const QString tipo = fieldCode(report, "TIP_REGI");
    setText(report, "mmTipoBeneficio", TipoBeneficioLabel(tipo));
    setText(report, "mmEstado", EstadoLabel(fieldCode(report, "EST_REGI")));

    // A type outside the four keeps the section of the record before it.
    const char *section = nullptr;
    if (tipo == QLatin1String("C") || tipo == QLatin1String("H"))
        section = "Child1";
    else if (tipo == QLatin1String("B"))
        section = "Child2";
    else if (tipo == QLatin1String("J"))
        section = "Child3";
    if (!section)
        return;
    // All three bands are set for each known type, because the record before may have shown
    // another one: for "H", Child1 becomes visible and Child2 and Child3 are hidden.
    for (const char *child : {"Child1", "Child2", "Child3"})
        if (TfrxBand *band = report.FindBand(QLatin1String(child)))
            band->Visible = qstrcmp(child, section) == 0;
    sender.SetChild(report.FindBand(QLatin1String(section)));
}

void Child1OnBeforePrint(TfrxBand &sender)
{
    TfrxReport &report = *sender.Report();
    setMoney(report, "mmValorCMS", "CMS_VALR");
    setMoney(report, "mmTotalCMS", "CMS_TOTA");
}

void Child2OnBeforePrint(TfrxBand &sender)
{
    TfrxReport &report = *sender.Report();
    setMoney(report, "mmDesVR", "DES_VALR");
    setMoney(report, "mmAlmVR", "ALM_VALR");
    setMoney(report, "mmComVR", "COM_VALR");
    setMoney(report, "mmTotBonos", "TIQ_TOTA");
}

void Child3OnBeforePrint(TfrxBand &sender)
{
    TfrxReport &report = *sender.Report();
    setMoney(report, "mmValorJOR", "JOR_VALR");
    setMoney(report, "mmTotJornada", "JOR_TOTA");
}

} // namespace

QString TipoBeneficioLabel(const QString &code)
{
    static constexpr std::array<std::pair<const char *, const char *>, 4> table{{
        {"C", "Comisariato"},
        {"B", "Bono"},
        {"J", "Jornada Anticipada"},
        {"H", "Comisariato Tarifa Fija"},
    }};
    return lookup(table, code);
}

QString EstadoLabel(const QString &code)
{
    static constexpr std::array<std::pair<const char *, const char *>, 12> table{{
        {"L", "Liquidado"},
        {"A", "Viatico Atrasado"},
        {"E", "Enviado"},
        {"I", "Integracion"},
        {"R", "Integracion Ajuste"},
        {"D", "Integracion Descuento"},
        {"J", "Liquidado Integracion"},
        {"S", "Liquidado Integracion Ajuste"},
        {"F", "Liquidado Integracion Descuento"},
        {"V", "Enviado Integracion"},
        {"W", "Enviado Integracion Ajuste"},
        {"X", "Enviado Integracion Descuento"},
    }};
    return lookup(table, code);
}

QString MoneyText(const QVariant &value)
{
    return FormatSettings::FormatMoney(value.isNull() ? 0.0 : value.toDouble());
}

// The handlers have internal linkage, so other code can reach them only through this registration.
void RegisterHandlers(TfrxReport &report)
{
    report.RegisterHandler(QStringLiteral("MasterData1OnBeforePrint"), MasterData1OnBeforePrint);
    report.RegisterHandler(QStringLiteral("Child1OnBeforePrint"), Child1OnBeforePrint);
    report.RegisterHandler(QStringLiteral("Child2OnBeforePrint"), Child2OnBeforePrint);
    report.RegisterHandler(QStringLiteral("Child3OnBeforePrint"), Child3OnBeforePrint);
}

} // namespace frxNmDlictScript
