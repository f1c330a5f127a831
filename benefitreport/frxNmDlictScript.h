#pragma once

#include <QString>
#include <QVariant>

class TfrxReport;

// The per-band handlers of the benefit detail report: the type and state labels of each record,
// the section of its benefit type, and the money texts of the sections.
namespace frxNmDlictScript {

// Registers MasterData1OnBeforePrint, Child1OnBeforePrint, Child2OnBeforePrint and
// Child3OnBeforePrint on the report.
void RegisterHandlers(TfrxReport &report);

// The report's own copies of the label tables: an unknown code gives an empty text.
QString TipoBeneficioLabel(const QString &code);
QString EstadoLabel(const QString &code);

// "$ #,##0.00" with the system's separators; a negative value reads "-$ 1,234.50"; null is 0.
QString MoneyText(const QVariant &value);

} // namespace frxNmDlictScript
