// The template reader: the benefit template as written, placeholders, and clear errors for
// templates that cannot be read.
#include "ETemplateError.h"
#include "TfrxReport.h"
#include "TfrxTemplateReader.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Gives the band cases below a root and one page named P around the band XML, so that what a case
// finds wrong lies in the bands it passes in and not in the frame.
QByteArray wrap(const QByteArray &bands) { return "<Report><Page Name=\"P\">" + bands + "</Page></Report>"; }
} // namespace

// Holds the template compiled in as a resource against a table of literals. Bands are matched by
// position, so moving a band in the template fails here just as a changed height does.
TEST(TemplateReader, BenefitTemplateHasEveryBand)
{
    const TfrxTemplate t = TfrxTemplateReader::ReadFile(QStringLiteral(":/report/frxNmDlict.xml"));
    EXPECT_EQ(t.DataSets, QStringList({"QryGnEmpre", "QryNmDlict"}));
    EXPECT_EQ(t.PrintOptions.Printer, "Default");
    EXPECT_EQ(t.ScriptLanguage, "PascalScript");
    // Has to stop the test on a mismatch, because the next line takes page 0.
    ASSERT_EQ(t.Pages.size(), 1u);
    const TfrxReportPage &page = t.Pages[0];
    // Only the width left between the margins is fixed: 210 with margins of 10 and 10 passes, and
    // so does 200 with 5 and 5.
    EXPECT_EQ(page.PaperWidth - page.LeftMargin - page.RightMargin, 190.0);
    struct Band {
        const char *name;
        TfrxBandKind kind;
        double height;
        bool visible;
        const char *handler;
        size_t objects;
    };
    const Band bands[] = {{"PageHeader1", TfrxBandKind::PageHeader, 24.0, true, "", 11},
                          {"MasterData1", TfrxBandKind::MasterData, 36.0, true, "MasterData1OnBeforePrint", 18},
                          {"Child1", TfrxBandKind::Child, 21.0, false, "Child1OnBeforePrint", 12},
                          {"Child2", TfrxBandKind::Child, 52.0, false, "Child2OnBeforePrint", 27},
                          {"Child3", TfrxBandKind::Child, 21.0, false, "Child3OnBeforePrint", 8},
                          {"PageFooter1", TfrxBandKind::PageFooter, 7.7, true, "", 6}};
    // The loop indexes both lists with the same i, so unequal sizes must end the test first; an
    // extra band in the template fails here too.
    ASSERT_EQ(page.Bands.size(), std::size(bands));
    for (size_t i = 0; i < std::size(bands); ++i) {
        SCOPED_TRACE(bands[i].name);
        const TfrxBand &band = page.Bands[i];
        EXPECT_EQ(band.Name(), bands[i].name);
        EXPECT_EQ(band.Kind(), bands[i].kind);
        EXPECT_EQ(band.Height, bands[i].height);
        EXPECT_EQ(band.Visible, bands[i].visible);
        EXPECT_EQ(band.OnBeforePrint, bands[i].handler);
        EXPECT_EQ(band.Objects().size(), bands[i].objects);
        EXPECT_TRUE(band.ChildName.isEmpty()); // no child band attached until a record chooses one
    }
    // Index 1 is MasterData1, as the loop has just checked.
    EXPECT_EQ(page.Bands[1].DataSetName, "QryNmDlict");
}

// One string goes through ParseText and must come back as 13 parts, the static pieces between
// placeholders included: "N: " is part 0, the COD_EMPL field part 1, " p" part 2, the page number
// part 3.
TEST(TemplateReader, PlaceholdersAreSplitFromStaticText)
{
    using K = TfrxTextPart::Kind;
    const auto parts = TfrxView::ParseText(
        QStringLiteral("N: [QryNmDlict.\"COD_EMPL\"] p[Page#] [Date] [Time] [Usuario] [Trim(<A.\"b c\">)] [1,2] [x"));
    const QList<K> kinds = {K::Literal, K::Field,   K::Literal,  K::PageNumber, K::Literal, K::Date,   K::Literal,
                            K::Time,    K::Literal, K::Variable, K::Literal,    K::Field,   K::Literal};
    // Stops the test on a mismatch, as the checks below index parts up to 11.
    ASSERT_EQ(parts.size(), kinds.size());
    for (int i = 0; i < parts.size(); ++i)
        EXPECT_EQ(parts[i].PartKind, kinds[i]) << i;
    EXPECT_EQ(parts[1].DataSetName, "QryNmDlict");
    EXPECT_EQ(parts[1].FieldName, "COD_EMPL");
    // A bare name that is not one of the built-in ones becomes a variable, its text kept without
    // the brackets.
    EXPECT_EQ(parts[9].Text, "Usuario");
    // The Trim call leaves no part of its own: it becomes a flag on the field part, and the quoted
    // field name may hold a space.
    EXPECT_TRUE(parts[11].Trim);
    EXPECT_EQ(parts[11].FieldName, "b c");
    // Brackets around something that is no placeholder, and a bracket never closed, stay text and
    // join the space before them in a single part.
    EXPECT_EQ(parts.back().Text, " [1,2] [x");
}

// Each case must throw ETemplateError with both the source name and the expected fragment in its
// message.
TEST(TemplateReader, FaultyTemplatesGiveAClearError)
{
    struct Case {
        const char *what;
        QByteArray xml;
        const char *expected;
    };
    // The duplicate band case uses A and a, so band names have to clash regardless of case. The
    // infinite number case is there because Qt's own conversion accepts "inf" as a number.
    const Case cases[] = {
        {"empty", "", "Final prematuro del documento"},
        {"not closed", "<Report><Page>", "line"},
        {"mismatched tags", "<Report><Page></Band></Report>", "line 1"},
        {"wrong root", "<Html/>", "<Report>"},
        {"no page", "<Report/>", "no <Page>"},
        {"unknown element", wrap("<Band Kind=\"Child\" Name=\"A\"><Table/></Band>"), "unexpected <Table>"},
        {"unknown attribute", wrap("<Band Kind=\"Child\" Name=\"A\" Colour=\"1\"/>"), "unknown attribute Colour"},
        {"bad number", wrap("<Band Kind=\"Child\" Name=\"A\" Height=\"tall\"/>"), "is not a number"},
        {"infinite number", wrap("<Band Kind=\"Child\" Name=\"A\" Height=\"inf\"/>"), "is not a number"},
        {"negative size", wrap("<Band Kind=\"Child\" Name=\"A\"><Memo Name=\"M\" Width=\"-3\"/></Band>"), "outside"},
        {"bad kind", wrap("<Band Kind=\"Sideways\" Name=\"A\"/>"), "not a known value"},
        {"no kind", wrap("<Band Name=\"A\"/>"), "Kind"},
        {"bad colour", wrap("<Band Kind=\"Child\" Name=\"A\"><Memo Name=\"M\" Fill=\"#12\"/></Band>"), "not a colour"},
        {"master without data", wrap("<Band Kind=\"MasterData\" Name=\"A\"/>"), "names no DataSet"},
        {"missing child", wrap("<Band Kind=\"MasterData\" Name=\"A\" DataSet=\"D\" Child=\"Nope\"/>"), "Nope"},
        {"duplicate band", wrap("<Band Kind=\"Child\" Name=\"A\"/><Band Kind=\"Child\" Name=\"a\"/>"), "named twice"},
        {"entity", "<!DOCTYPE r [<!ENTITY a \"aaaa\">]><Report/>", "not allowed"},
        {"stray text", "<Report>hello</Report>", "unexpected text"},
        {"after root", "<Report><Page/></Report><Report/>", "line"},
        {"margins", "<Report><Page LeftMargin=\"150\" RightMargin=\"100\"/></Report>", "no room"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        try {
            TfrxTemplateReader::Read(c.xml, QStringLiteral("test.xml"));
            // Reached only when Read returns normally. The failure is not fatal, so the remaining
            // cases still run.
            ADD_FAILURE() << "read without error";
        } catch (const ETemplateError &error) {
            EXPECT_TRUE(error.Message().contains("test.xml")) << error.what();
            EXPECT_TRUE(error.Message().contains(QLatin1String(c.expected))) << error.what();
        }
    }
}

TEST(TemplateReader, FailedLoadKeepsThePreviousTemplate)
{
    TfrxReport report;
    report.LoadFromResource(QStringLiteral("report/frxNmDlict.xml"));
    ASSERT_TRUE(report.IsLoaded());
    QTemporaryDir dir;
    const QString path = dir.filePath("broken.xml");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<Report>\n  <Page>\n    <Band Kind=\"Child\" Name=\"A\" Height=\"x\"/>\n");
    // Closing writes out the buffered text before the report opens the same path.
    file.close();
    try {
        report.LoadFromFile(path);
        FAIL() << "loaded a broken template";
    } catch (const ETemplateError &error) {
        EXPECT_TRUE(error.Message().contains("line 3")) << error.what();
    }
    EXPECT_THROW(report.LoadFromFile(dir.filePath("missing.xml")), ETemplateError);
    // Checked after both failed loads, the unreadable template and the missing file: the name must
    // still be that of the resource loaded first.
    EXPECT_EQ(report.Template().Name, "frxNmDlict");
}
