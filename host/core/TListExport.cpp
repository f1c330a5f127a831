/*
 * Exports the rows of an open dataset to a CSV or XLSX file. Write checks the dataset and passes
 * control to one of two writers, which go row by row, take plain numbers (and dates, for XLSX) as
 * raw values and the rest as display text. Both fill a temporary file that replaces the target as
 * the last step, so a cancel, which returns false, or an exception before that step leaves the
 * target alone. FormatSettings supplies the decimal separator and the date format, while the XLSX
 * writer switches its thread to C number formatting.
 */
#include "TListExport.h"

#include "Exceptions.h"
#include "FormatSettings.h"
#include "TDataSet.h"
#include "TField.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>
#include <clocale>
#include <cstdio>
#include <locale.h>
#include <xlsxwriter.h>

namespace {

// A cancel is noticed only at these steps: after row 500, 1000 and so on.
constexpr int kProgressEvery = 500;

// libxlsxwriter writes numbers with printf, which follows the process's LC_NUMERIC: under a locale
// with a decimal comma (es_CO) 7.25 would go into the sheet as "7,25" and the file would not open
// as a spreadsheet. The C locale's numbers for this thread while the workbook is written.
class TScopedCNumbers {
public:
    // Starts from a copy of the global locale and replaces only its number category, so the other
    // categories stay as they were. When either call fails, m_numbers stays null and the thread
    // keeps its locale.
    TScopedCNumbers()
    {
        // newlocale takes over its base only when it succeeds.
        const locale_t base = duplocale(LC_GLOBAL_LOCALE);
        m_numbers = base ? newlocale(LC_NUMERIC_MASK, "C", base) : nullptr;
        if (!m_numbers && base)
            freelocale(base);
        if (m_numbers)
            m_previous = uselocale(m_numbers);
    }
    ~TScopedCNumbers()
    {
        if (m_numbers) {
            // The previous locale has to be back in force before the copy is freed, because a
            // locale in use must not be released.
            uselocale(m_previous);
            freelocale(m_numbers);
        }
    }
    // A copied object would free the same locale twice.
    TScopedCNumbers(const TScopedCNumbers &) = delete;
    TScopedCNumbers &operator=(const TScopedCNumbers &) = delete;

private:
    locale_t m_numbers = nullptr;
    locale_t m_previous = nullptr;
};

// A field with OnGetText may show a label in place of its number, so it is exported as text even
// when its type is numeric.
bool IsNumber(const TField *field) { return !field->OnGetText && field->IsNumeric(); }

bool IsDate(const TField *field) { return !field->OnGetText && field->DataType() == TFieldType::DateTime; }

QString NumberText(double value)
{
    // Rounds to two decimals: with a decimal comma 7.5 becomes "7,50", and both 12 and 11.999
    // become "12". The ".00" test needs the point, so the separator is put in last.
    QString text = QString::number(value, 'f', 2);
    // Whole counts without decimals.
    if (text.endsWith(QLatin1String(".00")))
        text.chop(3);
    text.replace(QLatin1Char('.'), FormatSettings::Instance().DecimalSeparator);
    return text;
}

QString Quoted(const QString &text, QChar separator)
{
    // Text without the separator, a quote or a line break goes out unchanged. Otherwise inner
    // quotes are doubled and the whole is enclosed: 5" pipe becomes "5"" pipe".
    if (!text.contains(separator) && !text.contains(u'"') && !text.contains(u'\n') && !text.contains(u'\r'))
        return text;
    QString quoted = text;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

// The short date format as a spreadsheet's number format.
QByteArray SheetDateFormat()
{
    QString format = FormatSettings::Instance().ShortDateFormat;
    if (format.isEmpty())
        format = QStringLiteral("dd/MM/yyyy");
    // Qt writes months as M, the number format gets m: dd/MM/yyyy becomes dd/mm/yyyy.
    return format.replace(u'M', u'm').toUtf8();
}

} // namespace

// WriteCsv puts numbers out unquoted, so the separator must differ from a decimal comma; otherwise
// 7,50 would split into two fields.
QChar TListExport::ListSeparator() { return FormatSettings::Instance().DecimalSeparator == u',' ? u';' : u','; }

TListExport::TFormat TListExport::FormatOf(const QString &path)
{
    return QFileInfo(path).suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0 ? TFormat::Csv
                                                                                            : TFormat::Xlsx;
}

bool TListExport::Write(TFormat format, const QString &path, const TProgress &progress) const
{
    // The writers use `records` without a check of their own and rely on this one. An open dataset
    // with no rows passes and gives a file with titles only.
    if (!records || !records->Active())
        throw Exception(QCoreApplication::translate("TListExport", "There are no records to export"));
    return format == TFormat::Csv ? WriteCsv(path, progress) : WriteXlsx(path, progress);
}

bool TListExport::WriteCsv(const QString &path, const TProgress &progress) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw Exception(QCoreApplication::translate("TListExport", "The file %1 cannot be written: %2")
                            .arg(QDir::toNativeSeparators(path), file.errorString()));
    const QChar separator = ListSeparator();
    QString line;
    // The byte-order mark lets spreadsheet programs recognise UTF-8. It must stay the first bytes
    // of the buffer, which goes out together with the rows.
    QByteArray bytes("\xEF\xBB\xBF");
    for (int column = 0; column < columns.size(); ++column) {
        if (column > 0)
            line += separator;
        line += Quoted(columns[column]->DisplayName(), separator);
    }
    line += QLatin1String("\r\n");
    bytes += line.toUtf8();
    const int rows = records->RecordCount();
    for (int row = 0; row < rows; ++row) {
        line.clear();
        for (int column = 0; column < columns.size(); ++column) {
            TField *field = columns[column];
            if (column > 0)
                line += separator;
            // A null number leaves an empty field, so it stays distinct from 0.
            if (IsNumber(field)) {
                const QVariant value = records->ValueAt(row, field);
                if (!value.isNull())
                    line += NumberText(value.toDouble());
            } else {
                line += Quoted(records->DisplayTextAt(row, field), separator);
            }
        }
        line += QLatin1String("\r\n");
        bytes += line.toUtf8();
        // Rows are collected and written about 1 MiB at a time. After a short write the loop just
        // ends: QSaveFile remembers the error, and commit below fails and leads to the exception.
        if (bytes.size() > (1 << 20)) {
            if (file.write(bytes) != bytes.size())
                break;
            bytes.clear();
        }
        if (progress && (row + 1) % kProgressEvery == 0 && !progress(row + 1, rows)) {
            file.cancelWriting();
            return false;
        }
    }
    // The result needs no check here, since commit also reports an earlier write error.
    file.write(bytes);
    if (!file.commit())
        throw Exception(QCoreApplication::translate("TListExport", "The file %1 cannot be written: %2")
                            .arg(QDir::toNativeSeparators(path), file.errorString()));
    // The file is already in place, so the answer to this last call is ignored.
    if (progress)
        progress(rows, rows);
    return true;
}

bool TListExport::WriteXlsx(const QString &path, const TProgress &progress) const
{
    const QFileInfo target(path);
    // The temporary file sits in the target's own directory, so the final rename stays within one
    // file system and can replace the old file in one step.
    QTemporaryFile partial(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                           QStringLiteral(".XXXXXX"));
    if (!partial.open())
        throw Exception(QCoreApplication::translate("TListExport", "The file %1 cannot be written: %2")
                            .arg(QDir::toNativeSeparators(path), partial.errorString()));
    // Only the reserved name is needed, because libxlsxwriter opens the file itself. `partial`
    // still removes it on destruction until auto-removal is turned off.
    partial.close();
    const QByteArray partialName = QFile::encodeName(partial.fileName());

    // Has to stay alive past workbook_close, which still writes parts of the file.
    const TScopedCNumbers cNumbers;
    lxw_workbook_options options{};
    // In this mode a row is written out and dropped from memory once a later row begins, so cells
    // must be written in ascending row order.
    options.constant_memory = LXW_TRUE;
    lxw_workbook *book = workbook_new_opt(partialName.constData(), &options);
    if (!book)
        throw Exception(QCoreApplication::translate("TListExport", "The file %1 cannot be written")
                            .arg(QDir::toNativeSeparators(path)));
    lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
    lxw_format *bold = workbook_add_format(book);
    format_set_bold(bold);
    lxw_format *amount = workbook_add_format(book);
    format_set_num_format(amount, "#,##0.00");
    lxw_format *count = workbook_add_format(book);
    format_set_num_format(count, "0");
    lxw_format *date = workbook_add_format(book);
    const QByteArray dateFormat = SheetDateFormat();
    format_set_num_format(date, dateFormat.constData());

    QList<int> widths(columns.size(), 0);
    lxw_row_t sheetRow = 0;
    for (const QString &heading : headings)
        worksheet_write_string(sheet, sheetRow++, 0, heading.toUtf8().constData(), bold);
    // Leaves a blank row after the headings: with two headings the titles land in sheet row 3 and
    // the first record in row 4, counted from 0. Without headings the titles take row 0.
    if (!headings.isEmpty())
        ++sheetRow;
    for (int column = 0; column < columns.size(); ++column) {
        const QString title = columns[column]->DisplayName();
        worksheet_write_string(sheet, sheetRow, lxw_col_t(column), title.toUtf8().constData(), bold);
        widths[column] = int(title.size());
    }
    ++sheetRow;
    const int rows = records->RecordCount();
    lxw_error error = LXW_NO_ERROR;
    // Both loops stop at the first library error, which is kept for the exception after the
    // workbook is closed.
    for (int row = 0; row < rows && error == LXW_NO_ERROR; ++row, ++sheetRow) {
        for (int column = 0; column < columns.size() && error == LXW_NO_ERROR; ++column) {
            TField *field = columns[column];
            const lxw_col_t sheetColumn = lxw_col_t(column);
            if (IsNumber(field) || IsDate(field)) {
                const QVariant value = records->ValueAt(row, field);
                // The cell is left unwritten, and the next column goes on in its own place.
                if (value.isNull())
                    continue;
                if (IsDate(field)) {
                    const QDateTime at = value.toDateTime();
                    lxw_datetime when{
                        at.date().year(),          uint8_t(at.date().month()),  uint8_t(at.date().day()),
                        uint8_t(at.time().hour()), uint8_t(at.time().minute()), double(at.time().second())};
                    error = worksheet_write_datetime(sheet, sheetRow, sheetColumn, &when, date);
                    // The length of the format stands for the width of the shown date: 10 for
                    // dd/mm/yyyy.
                    widths[column] = std::max(widths[column], int(dateFormat.size()));
                } else {
                    const double number = value.toDouble();
                    error = worksheet_write_number(sheet, sheetRow, sheetColumn, number,
                                                   field->DataType() == TFieldType::Float ? amount : count);
                    // The 2 extra characters make room for grouping: 1234567 measures 10 as
                    // "1234567.00", and "1,234,567.00" takes 12.
                    widths[column] = std::max(widths[column], int(QString::number(number, 'f', 2).size()) + 2);
                }
                continue;
            }
            const QString text = records->DisplayTextAt(row, field);
            if (text.isEmpty())
                continue;
            error = worksheet_write_string(sheet, sheetRow, sheetColumn, text.toUtf8().constData(), nullptr);
            widths[column] = std::max(widths[column], int(text.size()));
        }
        if (progress && (row + 1) % kProgressEvery == 0 && !progress(row + 1, rows)) {
            // Closing also frees the workbook, so it is needed on a cancel too; its result does
            // not matter, as the file is discarded.
            workbook_close(book);
            return false; // the temporary file goes with `partial`
        }
    }
    // Widths are known only after the last row. Each is capped at 60 and gets a margin of 2: 10
    // characters give 12, 75 give 62.
    for (int column = 0; column < columns.size() && error == LXW_NO_ERROR; ++column)
        error = worksheet_set_column(sheet, lxw_col_t(column), lxw_col_t(column), std::min(widths[column], 60) + 2,
                                     nullptr);
    // Runs after an error as well, to free the workbook. An earlier error takes precedence over
    // the one from closing, since it is nearer the cause.
    const lxw_error closed = workbook_close(book);
    if (error == LXW_NO_ERROR)
        error = closed;
    if (error != LXW_NO_ERROR)
        throw Exception(QCoreApplication::translate("TListExport", "The file %1 cannot be written: %2")
                            .arg(QDir::toNativeSeparators(path), QString::fromUtf8(lxw_strerror(error))));
    // The complete file takes the place of the old one at once.
    if (std::rename(partialName.constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
        throw Exception(QCoreApplication::translate("TListExport", "The file %1 cannot be written")
                            .arg(QDir::toNativeSeparators(path)));
    // The temporary name is gone after the rename, so `partial` has nothing left to remove. Every
    // exit before this line relies on that removal.
    partial.setAutoRemove(false);
    if (progress)
        progress(rows, rows);
    return true;
}
