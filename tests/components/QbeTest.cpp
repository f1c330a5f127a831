/*
 * Checks the query-by-example button, which turns criteria into a condition appended to a base
 * statement, with the values bound as parameters. The fixture's Bind sets the base and opens it
 * empty, Run sets criteria and executes them, and Codes reads back the employees found. Results
 * are checked from several sides: the dataset's statement, the statement and parameters logged by
 * the fake server, and the rows. Later tests go through the window itself, with a modal handler
 * registered before the click that opens it.
 */
#include "FakeAppServer.h"
#include "SClientDataSet.h"
#include "TKSDBQbe.h"
#include "TKSDBQbeDialog.h"
#include "TestSupport.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const QString kBase = QStringLiteral("SELECT COD_EMPL, NOM_EMPL, FEC_INGR FROM EMP\n");

class Qbe : public ::testing::Test {
protected:
    void SetUp() override
    {
        dataSet.ProviderName = QStringLiteral("DtsPTemporal");
        dataSet.SetRemoteServer(&server.connection);
        Bind(kBase, 0);
    }
    // As the lookup prepares it: statement, binding, WHERE tag, empty opening.
    void Bind(const QString &statement, int tag)
    {
        dataSet.Close();
        dataSet.SetCommandText(statement);
        qbe.SetDataset(&dataSet);
        // Tag tells the component whether the base already has a condition: 0 starts the added one
        // with WHERE, 1 with AND. The text passed to Kquery below has to agree with it.
        qbe.Tag = tag;
        qbe.Inicializar(false);
        qbe.Kquery(tag == 0 ? QStringLiteral(" WHERE 1=0") : QStringLiteral(" AND 1=0"));
    }
    void Run(const QList<TQbeCriterio> &criterios)
    {
        qbe.SetCriterios(criterios);
        qbe.Kquery(QString());
    }
    // Walks the whole result in its own order, so comparing with a list checks order as well as
    // content; the dataset is left at its end.
    QList<int> Codes()
    {
        QList<int> codes;
        for (dataSet.First(); !dataSet.Eof(); dataSet.Next())
            codes.append(dataSet.FieldByName(QStringLiteral("COD_EMPL"))->AsInteger());
        return codes;
    }

    // Members are destroyed from the last to the first: the button goes before its dataset, and
    // the dataset before the connection. Keep this order.
    MessageRecorder recorder;
    ModalDriver modal;
    FakeConnection server;
    SClientDataSet dataSet;
    TKSDBQbe qbe;
};

TEST_F(Qbe, EmptyOpeningKnowsTheColumns)
{
    EXPECT_EQ(dataSet.CommandText(), kBase + " WHERE 1=0");
    EXPECT_TRUE(dataSet.Active());
    EXPECT_TRUE(dataSet.IsEmpty());
    EXPECT_EQ(qbe.CamposConsultables().size(), 3);
    // Builds again from the base, not from the current text: the 1=0 condition is gone instead of
    // being joined by another.
    qbe.Kquery(QString());
    EXPECT_EQ(dataSet.CommandText(), kBase);
    EXPECT_EQ(dataSet.RecordCount(), 6);
}

// Whatever the user types travels as a parameter value; the statement holds only the base,
// column names of the dataset and placeholders, and nothing else runs.
TEST_F(Qbe, TypedValuesOnlyEverBecomeParameters)
{
    const QStringList attempts = {"x' OR '1'='1", "1; DELETE FROM NM_DLICT", "\" OR \"\"=\"", "--",
                                  "%' --",        "'); DROP TABLE EMP; --"};
    // Anchored at both ends, so no further clause may follow the single condition. The backslashes
    // pass through two layers: four in the source are two in the pattern and match the one in the
    // statement.
    const QRegularExpression shape(QStringLiteral(
        "^SELECT COD_EMPL, NOM_EMPL, FEC_INGR FROM EMP\\n WHERE (UPPER\\()?NOM_EMPL\\)? (=|LIKE) (UPPER\\()?:QBE_1\\)?( ESCAPE '\\\\')?$"));
    for (bool upper : {false, true}) {
        qbe.SQLUpperCase = upper;
        for (const QString &attempt : attempts) {
            for (TQbeOperador op : {TQbeOperador::Igual, TQbeOperador::Contiene}) {
                Run({{"NOM_EMPL", op, attempt, {}}});
                const FakeAppServer::Fetched &last = FakeAppServer::fetched.last();
                EXPECT_TRUE(shape.match(last.statement).hasMatch()) << last.statement.toStdString();
                EXPECT_FALSE(last.statement.contains(attempt));
                ASSERT_EQ(last.params.size(), 1);
                EXPECT_EQ(last.params[0].name, "QBE_1");
                // Equality binds the text untouched. Contiene wraps it in % and may add escapes,
                // hence "at least" two characters more: %' -- has 5 characters and becomes %\%'
                // --%, which has 8.
                const QString bound = last.params[0].value.toString();
                if (op == TQbeOperador::Igual)
                    EXPECT_EQ(bound, attempt);
                else
                    EXPECT_TRUE(bound.startsWith(u'%') && bound.endsWith(u'%') && bound.size() >= attempt.size() + 2);
                // No name contains any of these texts; a row here would mean that the text had
                // acted as SQL or as a wildcard.
                EXPECT_TRUE(dataSet.IsEmpty()) << attempt.toStdString();
            }
        }
    }
    EXPECT_EQ(FakeAppServer::RowCount("NM_DLICT"), 2);
    EXPECT_EQ(FakeAppServer::RowCount("EMP"), 6);
}

TEST_F(Qbe, AValueOfTheWrongTypeIsRefusedBeforeAnythingRuns)
{
    // The opening in SetUp has already logged a statement, so the later count is compared with
    // this value and not with zero.
    const int before = FakeAppServer::fetched.size();
    qbe.SetCriterios({{"COD_EMPL", TQbeOperador::Igual, "1; DELETE FROM NM_DLICT", {}}});
    try {
        qbe.Kquery(QString());
        FAIL() << "no error";
    } catch (const EConvertError &error) {
        EXPECT_TRUE(error.Message().contains("COD_EMPL")) << error.what();
    }
    EXPECT_EQ(FakeAppServer::fetched.size(), before);
    EXPECT_EQ(FakeAppServer::RowCount("NM_DLICT"), 2);
}

TEST_F(Qbe, ConditionsJoinTheBaseStatement)
{
    // Entre takes two parameters, so the next condition starts at :QBE_3. Codes 2 to 5 without 4,
    // whose name is O'BRIEN, leave 2, 3 and 5; with the base limited to codes above 2, just 3 and
    // 5 remain.
    const QList<TQbeCriterio> criterios = {{"COD_EMPL", TQbeOperador::Entre, "2", "5"},
                                           {"NOM_EMPL", TQbeOperador::Distinto, "O'BRIEN", {}}};
    Run(criterios);
    EXPECT_EQ(dataSet.CommandText(), kBase + " WHERE COD_EMPL BETWEEN :QBE_1 AND :QBE_2 AND NOM_EMPL <> :QBE_3");
    EXPECT_EQ(Codes(), (QList<int>{2, 3, 5}));

    Bind(QStringLiteral("SELECT COD_EMPL, NOM_EMPL, FEC_INGR FROM EMP WHERE COD_EMPL > 2\n"), 1);
    Run(criterios);
    EXPECT_EQ(dataSet.CommandText(), "SELECT COD_EMPL, NOM_EMPL, FEC_INGR FROM EMP WHERE COD_EMPL > 2\n"
                                     " AND COD_EMPL BETWEEN :QBE_1 AND :QBE_2 AND NOM_EMPL <> :QBE_3");
    EXPECT_EQ(Codes(), (QList<int>{3, 5}));

    // A caller's text goes after the condition.
    qbe.Kquery(" ORDER BY COD_EMPL DESC");
    EXPECT_EQ(Codes(), (QList<int>{5, 3}));
}

TEST_F(Qbe, LikeValuesAreEscaped)
{
    struct Case {
        TQbeOperador op;
        QString value;
        QString pattern;
        QList<int> codes;
    };
    // Rows 5 and 6 are decoys. Without the escape, 50% would also find '50 PERCENT', and F_X would
    // also find 'STAFF XX', as _ matches the blank. The backslash is the escape character, so it
    // is itself doubled.
    const QList<Case> cases = {
        {TQbeOperador::Contiene, "50%", "%50\\%%", {3}},
        {TQbeOperador::Contiene, "F_X", "%F\\_X%", {3}},
        {TQbeOperador::EmpiezaPor, "garcia", "garcia%", {1, 2}},
        {TQbeOperador::EmpiezaPor, "a\\b", "a\\\\b%", {}},
        {TQbeOperador::Contiene, "'", "%'%", {4}},
    };
    qbe.SQLUpperCase = true;
    for (const Case &c : cases) {
        Run({{"NOM_EMPL", c.op, c.value, {}}});
        // SQLite's LIKE ignores the case of ASCII letters by default, so the rows found could not
        // show whether UPPER was there; the statement text does.
        EXPECT_EQ(dataSet.CommandText(), kBase + " WHERE UPPER(NOM_EMPL) LIKE UPPER(:QBE_1) ESCAPE '\\'");
        EXPECT_EQ(FakeAppServer::fetched.last().params.at(0).value.toString(), c.pattern);
        EXPECT_EQ(Codes(), c.codes) << c.value.toStdString();
    }
    qbe.SQLUpperCase = false;
    // Equality does heed case here, and the name in row 2 is stored in lower case.
    Run({{"NOM_EMPL", TQbeOperador::Igual, "garcia luis", {}}});
    EXPECT_EQ(dataSet.CommandText(), kBase + " WHERE NOM_EMPL = :QBE_1");
    EXPECT_EQ(Codes(), QList<int>{2});
}

TEST_F(Qbe, DatesReadWithTheGivenFormat)
{
    qbe.DateFormat = "dd/MM/yyyy";
    qbe.UsarFormatoFecha = true;
    // The bound is included: row 2 has exactly this date, and row 4 a later one.
    Run({{"FEC_INGR", TQbeOperador::MayorIgual, "01/06/2021", {}}});
    EXPECT_EQ(Codes(), (QList<int>{2, 4}));
    // A day that does not exist, missing digits, another order and a word: all are refused, none
    // is guessed at.
    for (const QString bad : {"31/02/2021", "1/6/21", "2021-06-01", "hoy"}) {
        qbe.SetCriterios({{"FEC_INGR", TQbeOperador::Igual, bad, {}}});
        EXPECT_THROW(qbe.Kquery(QString()), EConvertError) << bad.toStdString();
    }
}

// A column that two joined tables share is named as the select list names it.
TEST_F(Qbe, JoinedColumnsKeepTheirTable)
{
    Bind(QStringLiteral("SELECT E.COD_EMPL, E.NOM_EMPL, C.NRO_CONT AS NRO_CONT FROM EMP E, CONTR C\n"
                        "WHERE E.COD_EMPL = C.COD_EMPL\n"),
         1);
    // Both tables have a COD_EMPL, so the bare name would be ambiguous; the condition takes
    // E.COD_EMPL from the select list, and C.NRO_CONT instead of its alias. Employee 2 has
    // contracts 20 and 21, and just 21 is above 20, which leaves one row.
    Run({{"COD_EMPL", TQbeOperador::Igual, "2", {}}, {"NRO_CONT", TQbeOperador::Mayor, "20", {}}});
    EXPECT_TRUE(dataSet.CommandText().endsWith(" AND E.COD_EMPL = :QBE_1 AND C.NRO_CONT > :QBE_2"))
        << dataSet.CommandText().toStdString();
    EXPECT_EQ(Codes(), QList<int>{2});
}

TEST_F(Qbe, InicializarStartsAFreshQuery)
{
    Run({{"COD_EMPL", TQbeOperador::Igual, "1", {}}});
    dataSet.Close();
    dataSet.SetCommandText(QStringLiteral("SELECT COD_EMPL, NOM_EMPL FROM EMP WHERE COD_EMPL < 3\n"));
    qbe.Tag = 1;
    // Drops the criteria, takes the dataset's present statement as the new base and, given true,
    // opens it: the codes are read below without any Kquery.
    qbe.Inicializar(true);
    EXPECT_TRUE(qbe.Criterios().isEmpty());
    EXPECT_EQ(qbe.SentenciaBase(), dataSet.CommandText());
    EXPECT_EQ(Codes(), (QList<int>{1, 2}));
}

TEST_F(Qbe, CalculatedAndHiddenFieldsAreNotOffered)
{
    SClientDataSet persistent;
    persistent.ProviderName = QStringLiteral("DtsPTemporal");
    persistent.SetRemoteServer(&server.connection);
    new TIntegerField(&persistent, "COD_EMPL");
    auto *name = new TStringField(&persistent, "NOM_EMPL", 40);
    new TDateTimeField(&persistent, "FEC_INGR");
    new TStringField(&persistent, "nom_calc", 40, TFieldKind::fkCalculated);
    name->Visible = false;
    persistent.SetCommandText(kBase);
    qbe.SetDataset(&persistent);
    QStringList offered;
    for (TField *field : qbe.CamposConsultables())
        offered.append(field->FieldName());
    EXPECT_EQ(offered, (QStringList{"COD_EMPL", "FEC_INGR"}));
    // Not being offered is not enough: a criterion set in code on a calculated field is refused as
    // well, as the server has no column of that name.
    qbe.SetCriterios({{"nom_calc", TQbeOperador::Igual, "x", {}}});
    EXPECT_THROW(qbe.Kquery(QString()), EConvertError);
}

// The window as a user fills it: a bad value keeps it open with a clear message; a good one
// runs the query.
TEST_F(Qbe, TheWindowRunsTheQueryOnAccept)
{
    qbe.Refrescar = true;
    int shown = 0;
    modal.On<TKSDBQbeDialog>([&](TKSDBQbeDialog *qbeDialog) {
        ++shown;
        QDialog *dialog = qbeDialog;
        ASSERT_EQ(dialog->objectName(), "KSDBQbeDialog");
        ASSERT_NE(qbeDialog->btnLimpiar, nullptr);
        auto *value = dialog->findChild<QLineEdit *>("edtValor_COD_EMPL");
        auto *op = dialog->findChild<QComboBox *>("cmbOperador_COD_EMPL");
        ASSERT_NE(value, nullptr);
        op->setCurrentIndex(op->findText(">"));
        QTest::keyClicks(value, "tres");
        QTest::mouseClick(qbeDialog->btnAceptar, Qt::LeftButton);
        EXPECT_TRUE(qbeDialog->isVisible());
        EXPECT_EQ(recorder.errors.size(), 1);
        // keyClicks adds to the text already there, so the refused value has to go first.
        value->clear();
        QTest::keyClicks(value, "3");
        QTest::mouseClick(qbeDialog->btnAceptar, Qt::LeftButton);
        EXPECT_FALSE(qbeDialog->isVisible());
    });
    // Returns once the window has closed, so the handler's checks run inside this click; shown
    // proves that they ran.
    QTest::mouseClick(&qbe, Qt::LeftButton);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(dataSet.CommandText(), kBase + " WHERE COD_EMPL > :QBE_1");
    EXPECT_EQ(Codes(), (QList<int>{4, 5, 6}));

    // The window comes back with the criteria; Limpiar empties them, in the modal loop itself.
    modal.On<TKSDBQbeDialog>([&](TKSDBQbeDialog *qbeDialog) {
        EXPECT_EQ(qbeDialog->Criterios().size(), 1);
        QTest::mouseClick(qbeDialog->btnLimpiar, Qt::LeftButton);
        QTest::mouseClick(qbeDialog->btnAceptar, Qt::LeftButton);
    });
    QTest::mouseClick(&qbe, Qt::LeftButton);
    EXPECT_EQ(dataSet.CommandText(), kBase);
    EXPECT_EQ(dataSet.RecordCount(), 6);

    // Cancel changes nothing.
    Run({{"COD_EMPL", TQbeOperador::Igual, "1", {}}});
    modal.On<TKSDBQbeDialog>([](TKSDBQbeDialog *dialog) { dialog->reject(); });
    QTest::mouseClick(&qbe, Qt::LeftButton);
    EXPECT_EQ(Codes(), QList<int>{1});
    // The one error is that of "tres"; neither Limpiar nor cancelling added another.
    EXPECT_EQ(recorder.errors.size(), 1);
}

// The button shows what it is; its window is titled in Spanish; a value typed into a row shows
// the comparison it gets ("="), and a value left without one is refused with the field's name
// instead of counting silently.
TEST_F(Qbe, TheButtonAndItsWindowSayWhatTheyDoAndNoValueCountsSilently)
{
    EXPECT_FALSE(qbe.icon().isNull());
    EXPECT_EQ(qbe.text(), QStringLiteral("Consulta"));
    EXPECT_EQ(qbe.Hint(), QStringLiteral("Consulta por ejemplo"));
    modal.On<TKSDBQbeDialog>([&](TKSDBQbeDialog *qbeDialog) {
        EXPECT_EQ(qbeDialog->windowTitle(), QStringLiteral("Consulta por ejemplo"));
        auto *value = qbeDialog->findChild<QLineEdit *>("edtValor_COD_EMPL");
        auto *op = qbeDialog->findChild<QComboBox *>("cmbOperador_COD_EMPL");
        ASSERT_NE(value, nullptr);
        QTest::keyClicks(value, "3");
        EXPECT_EQ(op->currentText(), QStringLiteral("="));
        op->setCurrentIndex(0); // the clerk empties the comparison and keeps the value
        QTest::mouseClick(qbeDialog->btnAceptar, Qt::LeftButton);
        EXPECT_TRUE(qbeDialog->isVisible());
        ASSERT_EQ(recorder.errors.size(), 1);
        EXPECT_TRUE(recorder.errors[0].contains(QStringLiteral("Elija una condición")))
            << recorder.errors[0].toStdString();
        // A refused acceptance leaves the criteria as they were, here empty.
        EXPECT_TRUE(qbeDialog->Criterios().isEmpty());
        op->setCurrentIndex(op->findText(">="));
        QTest::mouseClick(qbeDialog->btnAceptar, Qt::LeftButton);
        EXPECT_FALSE(qbeDialog->isVisible());
    });
    QTest::mouseClick(&qbe, Qt::LeftButton);
    EXPECT_EQ(Codes(), (QList<int>{3, 4, 5, 6}));
}

TEST_F(Qbe, WithoutADatasetAClickSaysSo)
{
    TKSDBQbe lonely;
    // Without a dataset there are no columns to ask about, so the click ends in an error.
    QTest::mouseClick(&lonely, Qt::LeftButton);
    ASSERT_EQ(recorder.errors.size(), 1);
    EXPECT_TRUE(recorder.errors[0].contains("conjunto de datos"));
}

} // namespace
