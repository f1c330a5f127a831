#pragma once

#include "BrovanHostGlobal.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class TDataSet;
class TField;

// The records a list shows, written to a spreadsheet file: the rows of `records` as they are
// shown (after the query, the sort and the filter), the columns `columns` in order.
//
// CSV: UTF-8 with a byte-order mark, the locale's list separator (";" where the decimal
// separator is a comma, else ","), one header row of the column titles, then a row per record:
// numbers with the locale's decimal separator and no grouping, everything else as the list
// shows it; fields quoted where they need it.
// XLSX (libxlsxwriter): `headings` (the company, the filter) in the first rows, the column titles
// in bold, then the records: numbers as numbers (amounts with two decimals), dates as dates in
// the short date format, codes by their labels; each column as wide as its widest text.
//
// The file is written beside its final place under a temporary name and takes that place only
// when complete: a cancelled or failed export leaves no file and an older file of that name as
// it was. `progress` (when set) is told every few hundred rows; returning false cancels.
class BROVANHOST_EXPORT TListExport {
public:
    using TProgress = std::function<bool(int done, int total)>;
    enum class TFormat { Csv, Xlsx };

    TDataSet *records = nullptr;
    QList<TField *> columns;
    QStringList headings; // XLSX only

    // True when written, false when cancelled; Exception with the reason when it fails.
    bool Write(TFormat format, const QString &path, const TProgress &progress = {}) const;

    static QChar ListSeparator();
    // The format of a file by its name's suffix (.csv, else .xlsx).
    static TFormat FormatOf(const QString &path);

private:
    bool WriteCsv(const QString &path, const TProgress &progress) const;
    bool WriteXlsx(const QString &path, const TProgress &progress) const;
};
