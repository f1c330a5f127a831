#pragma once

#include "TfrxTypes.h"
#include "TfrxView.h"

#include <QString>
#include <vector>

class TfrxReport;

// A band of a report page: its objects, and the settings its before-print handler may change
// (visibility, the child band printed after it).
class BROVANHOST_EXPORT TfrxBand {
public:
    TfrxBand(TfrxBandKind kind, const QString &name) : m_kind(kind), m_name(name) {}

    TfrxBandKind Kind() const { return m_kind; }
    const QString &Name() const { return m_name; }

    double Height = 0.0; // mm
    bool Visible = true;
    QString DataSetName;   // MasterData: the report dataset it prints once per record
    QString ChildName;     // the child band printed right after this one; empty for none
    QString OnBeforePrint; // name of the handler run before the band prints

    void SetChild(const TfrxBand *child) { ChildName = child ? child->Name() : QString(); }

    std::vector<TfrxView> &Objects() { return m_objects; }
    const std::vector<TfrxView> &Objects() const { return m_objects; }
    TfrxView *FindObject(const QString &name);

    // The report preparing this band (set while it prepares).
    TfrxReport *Report() const { return m_report; }
    void SetReport(TfrxReport *report) { m_report = report; }

private:
    TfrxBandKind m_kind;
    QString m_name;
    std::vector<TfrxView> m_objects;
    TfrxReport *m_report = nullptr;
};

// A report page: paper and margins in millimetres, and its bands in template order.
struct BROVANHOST_EXPORT TfrxReportPage {
    QString Name;
    int PaperSize = 9; // the platform's paper code: 9 is A4
    double PaperWidth = 210.0;
    double PaperHeight = 297.0;
    double LeftMargin = 10.0;
    double TopMargin = 10.0;
    double RightMargin = 10.0;
    double BottomMargin = 10.0;
    std::vector<TfrxBand> Bands;

    TfrxBand *FindBand(const QString &name);
    const TfrxBand *FindBand(const QString &name) const;
};
