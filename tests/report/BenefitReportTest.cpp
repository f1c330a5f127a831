// The benefit detail report laid out from in-memory records: sections per benefit type, labels,
// money and plain texts, header and footer on every page, page breaks.
#include "ReportFixture.h"

#include "FormatSettings.h"
#include "frxNmDlictScript.h"

using BenefitReport = BenefitReportFixture;

// C and H share Child1, so for those two only the label tells the types apart. The records go in
// table order and record numbers start at 1, so the counter below stays in step with the cases.
TEST_F(BenefitReport, EachBenefitTypePrintsItsSectionAndLabel)
{
    struct Case {
        const char *type;
        const char *label;
        const char *section;
    };
    const Case cases[] = {{"C", "Comisariato", "Child1"},
                          {"B", "Bono", "Child2"},
                          {"J", "Jornada Anticipada", "Child3"},
                          {"H", "Comisariato Tarifa Fija", "Child1"}};
    QList<QVariantMap> list;
    for (const Case &c : cases)
        list.append({{"TIP_REGI", c.type}});
    SetRecords(list);
    Prepare();
    int recNo = 0;
    for (const Case &c : cases) {
        ++recNo;
        SCOPED_TRACE(c.type);
        EXPECT_EQ(TextOf("MasterData1", recNo, "mmTipoBeneficio"), QString::fromUtf8(c.label));
        // The whole list is compared, so a second section printed for the same record fails just
        // as a wrong one does.
        EXPECT_EQ(BandsOf(recNo), QStringList({"MasterData1", c.section}));
    }
}

TEST_F(BenefitReport, StateLabelsCoverTheWholeTable)
{
    // Twelve codes with a label, then three that must print blank. The position in this list plus
    // one is the record number.
    const QList<std::pair<QString, QString>> states = {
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
        {"B", ""}, // a type code is no state
        {"l", ""}, // codes compare exactly
        {"", ""},
    };
    QList<QVariantMap> list;
    // The empty code becomes a null value. Record() takes a column that is present in the map even
    // when it is null, so the last row really tests a null state and not the default "L".
    for (const auto &[code, label] : states)
        list.append({{"EST_REGI", code.isEmpty() ? QVariant() : QVariant(code)}});
    SetRecords(list);
    Prepare();
    for (int i = 0; i < states.size(); ++i) {
        SCOPED_TRACE(states[i].first.toStdString());
        EXPECT_EQ(TextOf("MasterData1", i + 1, "mmEstado"), states[i].second);
    }
    // The count comes from the label function and not from the expected texts. Of the 15 rows, 12
    // give a label; deleting one of those rows from the table brings the count to 11 and fails the
    // test.
    int known = 0;
    for (const auto &state : states)
        known += frxNmDlictScript::EstadoLabel(state.first).isEmpty() ? 0 : 1;
    EXPECT_EQ(known, 12); // every state code of the table was checked
}

TEST_F(BenefitReport, UnknownTypeKeepsThePreviousSectionWithItsOwnValues)
{
    // A type that matches nothing leaves the choice of section as the record before it set it.
    // Record 3 therefore prints in Child1 after the C of record 2, and record 5, whose type is
    // null, prints in Child2 after the B of record 4.
    SetRecords({
        {{"TIP_REGI", "X"}, {"CMS_VALR", 5.0}}, // nothing before it: no section
        {{"TIP_REGI", "C"}, {"CMS_VALR", 1000.0}, {"CMS_TOTA", 2000.0}},
        {{"TIP_REGI", "c"}, {"CMS_VALR", 1500.0}, {"CMS_TOTA", 4500.0}}, // lower case is unknown
        {{"TIP_REGI", "B"}, {"TIQ_TOTA", 300.0}},
        {{"TIP_REGI", QVariant()}, {"TIQ_TOTA", 99.5}},
    });
    Prepare();
    EXPECT_EQ(BandsOf(1), QStringList({"MasterData1"}));
    EXPECT_EQ(TextOf("MasterData1", 1, "mmTipoBeneficio"), QString());
    EXPECT_EQ(BandsOf(3), QStringList({"MasterData1", "Child1"}));
    // Only the section carries over. The label is blank, because the type of this record has none.
    EXPECT_EQ(TextOf("MasterData1", 3, "mmTipoBeneficio"), QString());
    // The amounts come from record 3 itself: 1,500.00 and not the 1,000.00 of the record whose
    // section it borrows.
    EXPECT_EQ(TextOf("Child1", 3, "mmValorCMS"), "$ 1,500.00");
    EXPECT_EQ(TextOf("Child1", 3, "mmTotalCMS"), "$ 4,500.00");
    EXPECT_EQ(BandsOf(5), QStringList({"MasterData1", "Child2"}));
    EXPECT_EQ(TextOf("Child2", 5, "mmTotBonos"), "$ 99.50");

    // A second run starts afresh: the section left by the last record does not carry over.
    SetRecords({{{"TIP_REGI", "Z"}}});
    // The run above ended in Child2, and the same report object is used again, so a choice kept
    // between runs would show up as a Child2 band here.
    Prepare();
    EXPECT_EQ(BandsOf(1), QStringList({"MasterData1"}));
}

TEST_F(BenefitReport, MoneyTextsOfEverySection)
{
    struct Case {
        double value;
        const char *text;
    };
    // The values sit at the edges of the format. 999999.999 rounds up into a new thousands group,
    // -0.001 rounds to zero and must lose its sign, and a negative amount has its minus before the
    // currency sign.
    const Case cases[] = {
        {0.0, "$ 0.00"},          {7.0, "$ 7.00"},    {1234.5, "$ 1,234.50"},         {999999.999, "$ 1,000,000.00"},
        {-1234.5, "-$ 1,234.50"}, {-0.001, "$ 0.00"}, {1234567.891, "$ 1,234,567.89"}};
    QList<QVariantMap> list;
    // Each value takes three records, one for each section, so the case at index 2 (1234.5) fills
    // records 7, 8 and 9. The checking loop steps the record number in the same C, B, J order.
    for (const Case &c : cases) {
        list.append({{"TIP_REGI", "C"}, {"CMS_VALR", c.value}, {"CMS_TOTA", c.value}});
        list.append({{"TIP_REGI", "B"},
                     {"DES_VALR", c.value},
                     {"ALM_VALR", c.value},
                     {"COM_VALR", c.value},
                     {"TIQ_TOTA", c.value}});
        list.append({{"TIP_REGI", "J"}, {"JOR_VALR", c.value}, {"JOR_TOTA", c.value}});
    }
    SetRecords(list);
    Prepare();
    int recNo = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        ++recNo;
        EXPECT_EQ(TextOf("Child1", recNo, "mmValorCMS"), c.text);
        EXPECT_EQ(TextOf("Child1", recNo, "mmTotalCMS"), c.text);
        ++recNo;
        for (const char *name : {"mmDesVR", "mmAlmVR", "mmComVR", "mmTotBonos"})
            EXPECT_EQ(TextOf("Child2", recNo, name), c.text) << name;
        ++recNo;
        EXPECT_EQ(TextOf("Child3", recNo, "mmValorJOR"), c.text);
        EXPECT_EQ(TextOf("Child3", recNo, "mmTotJornada"), c.text);
    }
}

TEST_F(BenefitReport, MoneyFollowsTheSystemSeparators)
{
    // The separators must be changed before Prepare, because the checks read the texts already
    // laid out in the pages. TearDown puts the saved settings back, so the change doesn't reach
    // the next test.
    FormatSettings::Instance().DecimalSeparator = QLatin1Char(',');
    FormatSettings::Instance().ThousandSeparator = QLatin1Char('.');
    // The null CMS_TOTA is passed on purpose: a column left out would be filled with 0 by
    // Record(), and the null case would go untested.
    SetRecords({{{"TIP_REGI", "H"}, {"CMS_VALR", 1234567.5}, {"CMS_TOTA", QVariant()}}});
    Prepare();
    EXPECT_EQ(TextOf("Child1", 1, "mmValorCMS"), "$ 1.234.567,50");
    EXPECT_EQ(TextOf("Child1", 1, "mmTotalCMS"), "$ 0,00"); // a null amount reads as zero
}

TEST_F(BenefitReport, CountsCodesDatesAndNamesPrintAsPlainText)
{
    // Numeric columns not named here are filled with 0 and text columns with null. That is why
    // several voucher cells expect "0" and Memo30 expects an empty text, while 22 and "sin cena"
    // each trace back to a single column.
    SetRecords({{{"TIP_REGI", "B"},
                 {"DES_CTOT", 3},
                 {"DES_DESC", 0},
                 {"DES_PAGA", 3},
                 {"ALM_CTOT", 0},
                 {"COM_CTOT", 22},
                 {"COM_OBSE", QStringLiteral("sin cena")}},
                {{"TIP_REGI", "C"}, {"CMS_EMPL", 2}, {"CMS_FAMI", 0}, {"CMS_CTOT", 2}},
                {{"TIP_REGI", "J"}, {"JOR_CANT", 0}}});
    Prepare();
    // The employee code is a floating point column, yet it must print without decimals or
    // thousands separators.
    EXPECT_EQ(TextOf("MasterData1", 1, "Memo11"), "79123456");
    // The default names have blanks around them, "  Ana Maria " and " Rojas Diaz  ". The cell has
    // to trim both and join them with one space.
    EXPECT_EQ(TextOf("MasterData1", 1, "Memo12"), "Ana Maria Rojas Diaz");
    // The contract number is padded with blanks to its 12 characters. Trimming here keeps the
    // check to the code itself, whether or not the padding is printed.
    EXPECT_EQ(TextOf("MasterData1", 1, "Memo41").trimmed(), "C-001");
    EXPECT_EQ(TextOf("MasterData1", 1, "Memo42"), "INT-77");
    // The three dates follow the short date format that SetUp fixes, day first: 1 March 2024 gives
    // 01/03/2024.
    EXPECT_EQ(TextOf("MasterData1", 1, "Memo17"), "01/03/2024");
    EXPECT_EQ(TextOf("MasterData1", 1, "Memo18"), "15/03/2024");
    EXPECT_EQ(TextOf("MasterData1", 1, "Memo44"), "28/02/2024");
    const std::pair<const char *, const char *> voucherCells[] = {
        {"mmDHI", "3"},  {"mmDMI", "0"}, {"mmDHF", "3"}, {"mmAHI", "0"},         {"mmAMI", "0"}, {"mmAHF", "0"},
        {"mmCHI", "22"}, {"mmcMI", "0"}, {"mmCHF", "0"}, {"Memo37", "sin cena"}, {"Memo30", ""}};
    for (const auto &[name, text] : voucherCells)
        EXPECT_EQ(TextOf("Child2", 1, name), text) << name;
    // A count of zero prints as "0" and is not left blank.
    EXPECT_EQ(TextOf("Child1", 2, "Memo25"), "2");
    EXPECT_EQ(TextOf("Child1", 2, "Memo26"), "0");
    EXPECT_EQ(TextOf("Child3", 3, "Memo50"), "0");
}

TEST_F(BenefitReport, TemplateCellsKeepTheirPlaceFontAndStyle)
{
    SetRecords({{{"TIP_REGI", "B"}}});
    Prepare();
    // Positions are the template's, moved by the 10 mm margin and the band's top.
    const TfrxPreparedObject *heading = ObjectOf("Child2", 1, "Memo36");
    ASSERT_NE(heading, nullptr);
    const TfrxPreparedPage &page = Pages().Page(0);
    // A single record fits on the first page, so the band index held by the object can be looked
    // up in the bands of page 0. The template's top is relative to this band, while its left is
    // relative to the margin: 10 + 94.4 = 104.4 mm.
    const double bandTop = page.Bands[size_t(heading->Band)].Top;
    EXPECT_NEAR(heading->Rect.left(), 10.0 + 94.4, 1e-9);
    EXPECT_NEAR(heading->Rect.top(), bandTop + 5.7, 1e-9);
    EXPECT_NEAR(heading->Rect.width(), 19.0, 1e-9);
    EXPECT_EQ(heading->Text, QString::fromUtf8("Valor Ración"));
    EXPECT_EQ(heading->Fill, QColor(186, 211, 254));
    EXPECT_EQ(heading->Frame.Sides, unsigned(ftAll));
    EXPECT_EQ(heading->Alignment, Qt::AlignHCenter | Qt::AlignVCenter);
    // An object doesn't hold its font directly; it is looked up through the prepared pages. The
    // amount cell checked below must not come out bold like the heading.
    const TfrxFont &font = Pages().Font(*heading);
    EXPECT_EQ(font.Name, "Arial");
    EXPECT_EQ(font.Size, 11.0);
    EXPECT_TRUE(font.Bold);
    EXPECT_FALSE(Pages().Font(*ObjectOf("Child2", 1, "mmTotBonos")).Bold);

    const TfrxPreparedObject *footer = page.FindObject("Memo126");
    ASSERT_NE(footer, nullptr);
    EXPECT_EQ(Pages().Font(*footer).Name, "Courier New");
    EXPECT_EQ(Pages().Font(*footer).Size, 12.0);
    // The footer hangs from the bottom margin and doesn't follow the last band: its top is 297 -
    // 10 - 7.7 = 279.3 mm, and the cell lies 1.5 mm below that, at 280.8.
    EXPECT_NEAR(footer->Rect.top(), 297.0 - 10.0 - 7.7 + 1.5, 1e-9);
}

TEST_F(BenefitReport, HeaderAndFooterOnEveryPageOfALongRun)
{
    QList<QVariantMap> list;
    // Even indexes give type C and odd ones B, so sections of both kinds meet the page breaks. The
    // employee code marks each record: the last one, index 39, prints 1039.
    for (int i = 0; i < 40; ++i)
        list.append({{"TIP_REGI", i % 2 ? "B" : "C"}, {"COD_EMPL", 1000.0 + i}});
    SetRecords(list);
    Prepare();
    ASSERT_GE(Pages().Count(), 5);
    // The date is taken from the report's own preparation time and not from the clock, so a run
    // around midnight still agrees with its pages.
    const QString today = FormatSettings::DateToStr(report.PreparedAt());
    const double footerTop = 297.0 - 10.0 - 7.7;
    for (int p = 0; p < Pages().Count(); ++p) {
        SCOPED_TRACE(p);
        const TfrxPreparedPage &page = Pages().Page(p);
        ASSERT_NE(page.FindObject("QryGnEmprenom_empr"), nullptr);
        EXPECT_EQ(page.FindObject("QryGnEmprenom_empr")->Text, "Comercializadora Andina S.A.");
        EXPECT_EQ(page.FindObject("QryGnEmprenit_empr")->Text, "890.123.456-7");
        EXPECT_FALSE(page.FindObject("Picture1")->Picture.isNull());
        EXPECT_EQ(page.FindObject("Memo1")->Text, QString::fromUtf8("Detalle Liquidación Comisariato y Tiqueteras"));
        EXPECT_EQ(page.FindObject("Memo6")->Text, QString::number(p + 1));
        EXPECT_EQ(page.FindObject("Memo7")->Text, today);
        EXPECT_EQ(page.FindObject("Memo121")->Text, "BrovaN :  ");
        EXPECT_EQ(page.FindObject("Memo122")->Text, "KNmDlict");
        EXPECT_EQ(page.FindObject("Memo123")->Text, "Usuario :");
        EXPECT_EQ(page.FindObject("Memo124")->Text, "JPEREZ");
        EXPECT_EQ(page.FindObject("Memo125")->Text, "Formato Fecha :");
        EXPECT_EQ(page.FindObject("Memo126")->Text, "dd/MM/yyyy");
        // Bands follow each other from below the header down to the footer, never across it.
        ASSERT_GE(page.Bands.size(), 3u);
        EXPECT_EQ(page.Bands.front().Name, "PageHeader1");
        EXPECT_EQ(page.Bands.back().Name, "PageFooter1");
        EXPECT_NEAR(page.Bands.back().Top, footerTop, 1e-9);
        // The running position starts at the 10 mm top margin. The loop leaves out the last band,
        // the footer, because its place is fixed and a gap may remain above it.
        double cursor = 10.0;
        for (size_t b = 0; b + 1 < page.Bands.size(); ++b) {
            EXPECT_NEAR(page.Bands[b].Top, cursor, 1e-9) << page.Bands[b].Name.toStdString();
            cursor += page.Bands[b].Height;
        }
        EXPECT_LE(cursor, footerTop + 1e-9);
        // The page was full: the next record's block (its heading and its section, kept together)
        // would not have fitted.
        if (p + 1 < Pages().Count()) {
            const TfrxPreparedPage &next = Pages().Page(p + 1);
            // Band 0 is the header, so band 1 opens the next page's first record. Adding the
            // heights of the bands with the same record number gives the space that record would
            // have needed on this page.
            double block = next.Bands[1].Height;
            for (size_t b = 2; b < next.Bands.size() && next.Bands[b].RecNo == next.Bands[1].RecNo; ++b)
                block += next.Bands[b].Height;
            EXPECT_GT(cursor + block, footerTop);
            // A page starts with a record heading, so a section is not parted from the heading it
            // belongs to.
            EXPECT_EQ(next.Bands[1].Name, "MasterData1");
        }
    }
    // Every record printed once with its section, in order.
    for (int recNo = 1; recNo <= 40; ++recNo)
        EXPECT_EQ(BandsOf(recNo), QStringList({"MasterData1", recNo % 2 ? "Child1" : "Child2"})) << recNo;
    EXPECT_EQ(TextOf("MasterData1", 40, "Memo11"), "1039");
}

TEST_F(BenefitReport, RepeatedObservationsHeadingIsSuppressedWithinAPage)
{
    // Both sections have to fit on one page for this check, since the heading is suppressed only
    // within a page.
    SetRecords({{{"TIP_REGI", "B"}}, {{"TIP_REGI", "B"}}});
    Prepare();
    EXPECT_EQ(TextOf("Child2", 1, "Memo20"), "Observaciones");
    EXPECT_EQ(TextOf("Child2", 2, "Memo20"), QString());
    EXPECT_EQ(TextOf("Child2", 2, "Memo33"), "Derecho"); // other cells repeat
}

TEST_F(BenefitReport, EmptyCompanyAndRecordsStillGiveAPage)
{
    // The company is closed before its rows are taken away and opened again afterwards, in the
    // same order as SetRecords does it.
    company.Close();
    company.packet.rows.clear();
    company.Open();
    SetRecords({});
    Prepare();
    ASSERT_EQ(Pages().Count(), 1);
    EXPECT_EQ(Pages().Page(0).FindObject("QryGnEmprenom_empr")->Text, QString());
    EXPECT_TRUE(Pages().Page(0).FindObject("Picture1")->Picture.isNull());
    // The footer texts come from the value-request event and not from a dataset, so they print
    // even when both datasets are empty.
    EXPECT_EQ(Pages().Page(0).FindObject("Memo122")->Text, "KNmDlict");
}

TEST_F(BenefitReport, SourceStaysOpenOnItsRecord)
{
    SetRecords({{{"TIP_REGI", "C"}}, {{"TIP_REGI", "B"}}, {{"TIP_REGI", "J"}}});
    // The middle record is chosen so that a run which leaves the dataset on its first or on its
    // last record is noticed.
    records.SetRecNo(2);
    Prepare();
    EXPECT_TRUE(records.Active());
    EXPECT_EQ(records.RecNo(), 2);
    EXPECT_FALSE(records.ControlsDisabled());
}

TEST_F(BenefitReport, MissingHandlerOrDatasetIsAClearError)
{
    SetRecords({{{"TIP_REGI", "C"}}});
    // This report gets the template and both datasets but no handlers, so the missing handler is
    // the only thing that can stop it. The error has to name the handler.
    TfrxReport bare;
    bare.LoadFromResource(QStringLiteral(":/report/frxNmDlict.xml"));
    bare.AddDataset(&frxCompany);
    bare.AddDataset(&frxRecords);
    try {
        bare.PrepareReport();
        FAIL() << "no error";
    } catch (const Exception &error) {
        EXPECT_TRUE(error.Message().contains("MasterData1OnBeforePrint")) << error.what();
    }
    // A failed run must leave no half-built pages behind and must not keep the dataset's controls
    // disabled.
    EXPECT_TRUE(bare.PreparedPages().IsEmpty());
    EXPECT_FALSE(records.ControlsDisabled());

    // The fixture's own report has its handlers registered, so what fails here is the missing
    // dataset alone.
    report.RemoveDataset(&frxRecords);
    EXPECT_THROW(report.PrepareReport(), Exception);
}
