#pragma once

#include "TfrxBand.h"

#include <QStringList>
#include <vector>

// Preview window settings of a report.
struct BROVANHOST_EXPORT TfrxPreviewOptions {
    bool AllowEdit = false;
    double Zoom = 1.0;
    QStringList Buttons; // the platform's button names, kept as the template gives them
};

// Print settings of a report.
struct BROVANHOST_EXPORT TfrxPrintOptions {
    QString Printer = QStringLiteral("Default"); // "Default": the system's default printer
    int PrintOnSheet = 0;
};

// A report template as read from its file: settings, the names of the report datasets it uses,
// and its report pages (data pages hold nothing and are not kept).
struct BROVANHOST_EXPORT TfrxTemplate {
    QString Name;
    QString ScriptLanguage;
    QString OnGetValue; // the value-request handler the template names (informative)
    bool DotMatrixReport = false;
    QString IniFile;
    TfrxPreviewOptions PreviewOptions;
    TfrxPrintOptions PrintOptions;
    QStringList DataSets; // report dataset names, in template order
    std::vector<TfrxReportPage> Pages;
};
