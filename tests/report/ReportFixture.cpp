/*
 * Sets up the benefit report over rows held in memory and reads the laid-out pages back by band,
 * record and object name. SetUp connects datasets, template, handlers and footer values but leaves
 * the records without rows, so a test calls SetRecords first and Prepare next. The lookups see the
 * pages of the latest run. The format settings are shared by the whole process, so they are saved
 * before the first change and restored when the test ends.
 */
#include "ReportFixture.h"

#include "FormatSettings.h"
#include "frxNmDlictScript.h"

#include <QBuffer>
#include <QImage>

namespace {
// The order of this list is the order of the values in a row: the dataset takes its columns from
// here and Record() walks the same list. A column added here needs no other change unless zero or
// null won't do as its default.
const QList<TColumnDef> &recordColumns()
{
    using T = TFieldType;
    static const QList<TColumnDef> columns = {
        {"COD_EMPR", T::Smallint},    {"COD_EMPL", T::Float},       {"NRO_CONT", T::String, 12, true},
        {"FEC_RECO", T::DateTime},    {"TIP_REGI", T::String, 1},   {"FEC_PAGO", T::DateTime},
        {"EST_REGI", T::String, 1},   {"COD_INTE", T::String, 20},  {"CMS_EMPL", T::Smallint},
        {"CMS_FAMI", T::Smallint},    {"CMS_CTOT", T::Smallint},    {"CMS_VALR", T::Float},
        {"CMS_TOTA", T::Float},       {"DES_PAGA", T::Smallint},    {"ALM_PAGA", T::Smallint},
        {"COM_PAGA", T::Smallint},    {"DES_DESC", T::Smallint},    {"ALM_DESC", T::Smallint},
        {"COM_DESC", T::Smallint},    {"DES_CTOT", T::Smallint},    {"ALM_CTOT", T::Smallint},
        {"COM_CTOT", T::Smallint},    {"DES_VALR", T::Float},       {"ALM_VALR", T::Float},
        {"COM_VALR", T::Float},       {"TIQ_TOTA", T::Float},       {"DES_OBSE", T::String, 150},
        {"ALM_OBSE", T::String, 150}, {"COM_OBSE", T::String, 150}, {"nom_empl", T::String, 60},
        {"ape_empl", T::String, 60},  {"FEC_NOVE", T::DateTime},    {"JOR_CANT", T::Smallint},
        {"JOR_VALR", T::Float},       {"JOR_TOTA", T::Float},
    };
    return columns;
}
} // namespace

void BenefitReportFixture::SetUp()
{
    savedSettings = FormatSettings::Instance();
    // The tests compare literal texts, so the date format and the separators are fixed here and
    // the results don't depend on the machine's regional settings.
    FormatSettings::Instance().ShortDateFormat = QStringLiteral("dd/MM/yyyy");
    records.failWith = company.failWith = QStringLiteral("read-only test dataset");
    FormatSettings::Instance().DecimalSeparator = QLatin1Char('.');
    FormatSettings::Instance().ThousandSeparator = QLatin1Char(',');

    company.packet.columns = {{"nom_empr", TFieldType::String, 60},
                              {"nit_empr", TFieldType::String, 20},
                              {"bmp_repo", TFieldType::Blob}};
    // The values stand in the order of the columns above: name, tax number, logo.
    company.packet.rows = {
        {QStringLiteral("Comercializadora Andina S.A."), QStringLiteral("890.123.456-7"), LogoPng()}};
    company.Open();

    // Only the columns are set here. The dataset stays closed until SetRecords gives it rows and
    // opens it.
    records.packet.columns = recordColumns();
    frxRecords.UserName = QStringLiteral("QryNmDlict");
    frxRecords.SetDataSet(&records);
    frxCompany.UserName = QStringLiteral("QryGnEmpre");
    frxCompany.SetDataSet(&company);

    report.LoadFromResource(QStringLiteral(":/report/frxNmDlict.xml"));
    report.AddDataset(&frxCompany);
    report.AddDataset(&frxRecords);
    // Without the handlers the template cannot be prepared: PrepareReport throws an error naming
    // the one it misses.
    frxNmDlictScript::RegisterHandlers(report);
    // A name not listed here leaves the value untouched. The date format is read at each request,
    // so a test that changes it gets the new one in the footer.
    report.OnGetValue = [](const QString &name, QVariant &value) {
        if (name == QLatin1String("Usuario"))
            value = QStringLiteral("JPEREZ");
        if (name == QLatin1String("Programa"))
            value = QStringLiteral("KNmDlict");
        if (name == QLatin1String("FormatoFecha"))
            value = FormatSettings::Instance().ShortDateFormat;
    };
}

void BenefitReportFixture::TearDown() { FormatSettings::Instance() = savedSettings; }

// A column present in `values` wins even when its value is null, next comes the default, and the
// rest become null for text and 0 for other types. So {"CMS_TOTA", QVariant()} gives a null
// amount, while leaving CMS_TOTA out gives 0. Keys that are not column names are ignored.
QVariantList BenefitReportFixture::Record(const QVariantMap &values)
{
    static const QVariantMap defaults = {
        {"COD_EMPR", 1},
        {"COD_EMPL", 79123456.0},
        {"NRO_CONT", QStringLiteral("C-001       ")},
        {"FEC_RECO", QDateTime(QDate(2024, 3, 1), QTime(0, 0))},
        {"TIP_REGI", QStringLiteral("C")},
        {"FEC_PAGO", QDateTime(QDate(2024, 3, 15), QTime(0, 0))},
        {"EST_REGI", QStringLiteral("L")},
        {"COD_INTE", QStringLiteral("INT-77")},
        {"nom_empl", QStringLiteral("  Ana Maria ")},
        {"ape_empl", QStringLiteral(" Rojas Diaz  ")},
        {"FEC_NOVE", QDateTime(QDate(2024, 2, 28), QTime(0, 0))},
    };
    QVariantList row;
    for (const TColumnDef &column : recordColumns()) {
        QVariant value = values.contains(column.name) ? values.value(column.name) : defaults.value(column.name);
        if (!values.contains(column.name) && !defaults.contains(column.name))
            value = column.type == TFieldType::String ? QVariant() : QVariant(0);
        row.append(value);
    }
    return row;
}

// The list replaces the earlier rows and is not added to them, so a test can call this again
// before a second run. An empty list gives an open dataset without records.
void BenefitReportFixture::SetRecords(const QList<QVariantMap> &list)
{
    records.Close();
    records.packet.rows.clear();
    for (const QVariantMap &values : list)
        records.packet.rows.append(Record(values));
    records.Open();
}

// A failed assertion here returns from Prepare only; the calling test is marked as failed but goes
// on with its next line.
void BenefitReportFixture::Prepare() { ASSERT_TRUE(report.PrepareReport(true)); }

// Pages and bands are searched in print order and the first match is returned, or null. The
// pointer leads into the prepared pages, so look the object up again after another run.
const TfrxPreparedObject *BenefitReportFixture::ObjectOf(const QString &band, int recNo, const QString &object) const
{
    for (int p = 0; p < Pages().Count(); ++p) {
        const TfrxPreparedPage &page = Pages().Page(p);
        for (size_t b = 0; b < page.Bands.size(); ++b) {
            if (page.Bands[b].Name != band || page.Bands[b].RecNo != recNo)
                continue;
            for (const TfrxPreparedObject *placed : page.ObjectsOfBand(int(b)))
                if (placed->Name == object)
                    return placed;
        }
    }
    return nullptr;
}

// A null QString compares equal to an empty one, so a check against an empty text passes both for
// a blank cell and for a cell that wasn't placed.
QString BenefitReportFixture::TextOf(const QString &band, int recNo, const QString &object) const
{
    const TfrxPreparedObject *placed = ObjectOf(band, recNo, object);
    return placed ? placed->Text : QString();
}

// Pages are walked in order, so the bands of a record that runs over a page break are listed
// together, and a band printed twice is listed twice.
QStringList BenefitReportFixture::BandsOf(int recNo) const
{
    QStringList names;
    for (int p = 0; p < Pages().Count(); ++p)
        for (const TfrxPreparedBand &band : Pages().Page(p).Bands)
            if (band.RecNo == recNo)
                names.append(band.Name);
    return names;
}

// A real encoded picture in one colour, so that the report has something it can decode and the
// picture on the page is not null.
QByteArray BenefitReportFixture::LogoPng()
{
    QImage image(58, 38, QImage::Format_RGB32);
    image.fill(QColor(20, 90, 160));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}
