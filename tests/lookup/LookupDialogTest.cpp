// The dialog while it is open: its stored layout, the titles, the field combo, the incremental
// and the value search, an empty result.

#include "LookupFixture.h"

#include "DLLUFORM.h"
#include "FormatSettings.h"
#include "SClientDataSet.h"
#include "TBrovanDBgrid.h"
#include "TDataSetModel.h"
#include "TField.h"
#include "TKNavegador.h"
#include "TKPField.h"
#include "TKSDBQbe.h"
#include "TKsCmbCodigo.h"
#include "UserSettings.h"

#include <QApplication>
#include <QDate>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

QStringList GridTitles(TCaptura *dialog)
{
    QStringList titles;
    QAbstractItemModel *model = dialog->DBGrid1->model();
    for (int c = 0; c < model->columnCount(); ++c)
        titles << model->headerData(c, Qt::Horizontal).toString();
    return titles;
}

} // namespace

TEST_F(LookupTest, StoredLayout)
{
    TCaptura fresh; // as the design makes it, before any lookup
    TCaptura *d = &fresh;
    EXPECT_EQ(d->size(), QSize(721, 409));
    // Resizable from its design size up.
    EXPECT_EQ(d->minimumSize(), QSize(721, 409));
    EXPECT_GT(d->maximumSize().width(), 721);
    EXPECT_TRUE(d->isSizeGripEnabled());
    EXPECT_EQ(d->windowFlags(), Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    EXPECT_EQ(d->font().family(), QStringLiteral("MS Sans Serif"));
    EXPECT_EQ(d->font().pointSize(), 8);

    const struct {
        const char *name;
        QRect geometry;
        QString text;
    } components[] = {
        {"Label3", {13, 7, -1, -1}, "Campo"},
        {"CmbCampos", {13, 23, 190, 21}, {}},
        {"Label4", {203, 7, -1, -1}, "Busqueda Incremental"},
        {"edtBusqueda", {203, 23, 356, 21}, {}},
        {"Label5", {560, 7, -1, -1}, "Busqueda por Valor"},
        {"edtValor", {560, 23, 121, 21}, {}},
        {"SpeedButton1", {681, 19, 28, 28}, {}},
        {"Panel2", {565, 50, 145, 148}, {}},
        {"BitBtnAceptar", {26, 13, 92, 29}, "Aceptar"},
        {"BitBtn2", {26, 44, 92, 29}, "Cancelar"},
        {"KSDBQbe1", {26, 76, 92, 29}, "Consulta"},
        {"BitBtn3", {26, 107, 92, 29}, "Ayuda"},
        {"sistemas", {565, 199, 145, 117}, {}},
        {"ImgBrovan", {3, 15, 138, 48}, {}},
        {"LblVersion", {-1, -1, -1, -1}, {}},
        {"DBGrid1", {13, 50, 546, 327}, {}},
        {"KNavegador1", {291, 378, 268, 28}, {}},
    };
    for (const auto &c : components) {
        SCOPED_TRACE(c.name);
        auto *w = d->findChild<QWidget *>(QString::fromLatin1(c.name));
        ASSERT_NE(w, nullptr);
        if (c.geometry.x() >= 0) {
            EXPECT_EQ(w->pos(), c.geometry.topLeft());
        }
        if (c.geometry.width() >= 0) {
            EXPECT_EQ(w->size(), c.geometry.size());
        }
        if (auto *label = qobject_cast<QLabel *>(w); label && !c.text.isEmpty()) {
            EXPECT_EQ(QString(label->text()).remove(u'&'), c.text);
        } else if (auto *button = qobject_cast<QAbstractButton *>(w); button && !c.text.isEmpty()) {
            EXPECT_EQ(button->text(), c.text);
        }
    }
    for (const char *name : {"BitBtnAceptar", "BitBtn2", "KSDBQbe1", "BitBtn3"})
        EXPECT_EQ(d->findChild<QWidget *>(QString::fromLatin1(name))->parentWidget(), d->Panel2) << name;
    EXPECT_EQ(d->ImgBrovan->parentWidget(), d->sistemas);
    EXPECT_EQ(d->LblVersion->parentWidget(), d->sistemas);

    EXPECT_TRUE(d->BitBtnAceptar->isDefault());
    EXPECT_FALSE(d->BitBtn2->isDefault());
    EXPECT_FALSE(d->BitBtn2->autoDefault());
    EXPECT_FALSE(d->BitBtn3->autoDefault());
    EXPECT_EQ(d->CmbCampos->DropDownCount(), 15);
    EXPECT_TRUE(d->SpeedButton1->autoRaise());
    EXPECT_FALSE(d->SpeedButton1->icon().isNull());
    EXPECT_EQ(d->Panel2->frameShadow(), QFrame::Sunken);
    EXPECT_EQ(d->sistemas->frameShadow(), QFrame::Sunken);
    EXPECT_TRUE(d->ImgBrovan->hasScaledContents());
    EXPECT_EQ(d->ImgBrovan->toolTip(), QStringLiteral("Acerca de BrovaN"));
    EXPECT_EQ(d->LblVersion->font().family(), QStringLiteral("Arial"));
    EXPECT_EQ(d->LblVersion->alignment(), Qt::AlignCenter);

    EXPECT_EQ(d->KSDBQbe1->Hint(), QStringLiteral("Consulta por ejemplo"));
    EXPECT_TRUE(d->KSDBQbe1->Flat());
    EXPECT_FALSE(d->KSDBQbe1->PermiteFiltro);
    EXPECT_TRUE(d->KSDBQbe1->Refrescar);
    EXPECT_TRUE(d->KSDBQbe1->SQLUpperCase);

    EXPECT_EQ(d->KNavegador1->VisibleButtons(),
              TKNavegador::nbFirst | TKNavegador::nbPrior | TKNavegador::nbNext | TKNavegador::nbLast);
    EXPECT_TRUE(d->KNavegador1->Flat());
    EXPECT_EQ(d->KNavegador1->DataSource(), d->Datos1);
    EXPECT_EQ(d->Datos1->DataSet(), d->CdsTmp);
    EXPECT_EQ(d->DBGrid1->DataSource(), d->Datos1);
    EXPECT_FALSE(d->DBGrid1->HasOption(dgEditing));
    for (TDBGridOption option : {dgTitles, dgIndicator, dgColumnResize, dgColLines, dgRowLines, dgTabs,
                                 dgAlwaysShowEditor, dgConfirmDelete, dgCancelOnExit})
        EXPECT_TRUE(d->DBGrid1->HasOption(option)) << option;
    EXPECT_FALSE(d->DBGrid1->DefaultDrawing);
    EXPECT_EQ(d->DBGrid1->ColorFilaA, QColor(Qt::white));
    EXPECT_EQ(d->DBGrid1->ColorFilaB, QApplication::palette().color(QPalette::ToolTipBase));
    EXPECT_EQ(d->DBGrid1->ColorFoco, QApplication::palette().color(QPalette::Highlight));
    EXPECT_EQ(d->CdsTmp->ProviderName, QStringLiteral("DtsPTemporal"));
    EXPECT_FALSE(d->CdsTmp->SAuditFields);
    EXPECT_EQ(d->CdsTmp->Company, 0);

    // Tab order: the panel's buttons, the combo, the two boxes, the navigator's place, the grid.
    QStringList order;
    QWidget *w = d->BitBtnAceptar;
    do {
        if (w->focusPolicy() & Qt::TabFocus)
            order << w->objectName();
        w = w->nextInFocusChain();
    } while (w != d->BitBtnAceptar);
    order.removeAll(QString());
    const QStringList expected = {"BitBtnAceptar", "BitBtn2",  "BitBtn3", "CmbCampos",
                                  "edtBusqueda",   "edtValor", "DBGrid1"};
    QStringList known;
    for (const QString &name : order)
        if (expected.contains(name))
            known << name;
    EXPECT_EQ(known, expected);
}

// Showing: the query-by-example button loses its flat look, the version label shows today, the
// grid's rows alternate and the focused row is marked, the combo holds the columns with the
// first one chosen, and both boxes are empty.
TEST_F(LookupTest, ShowPreparesDialog)
{
    const QDate today = QDate::currentDate();
    const QString version = QStringLiteral("Versión ") + today.toString(QStringLiteral("yy")) + QStringLiteral(".0 ") +
                            today.toString(QStringLiteral("yyyy"));
    TKPField field;
    field.DataBaseName = QStringLiteral("DBBrovan");
    field.SQL() = CompanyEmployees();
    Captura->edtBusqueda->setText(QStringLiteral("viejo"));
    Captura->edtValor->setText(QStringLiteral("viejo"));
    RunField(
        [&](TCaptura *d) {
            EXPECT_FALSE(d->KSDBQbe1->Flat());
            EXPECT_EQ(d->LblVersion->text(), version);
            EXPECT_TRUE(d->DBGrid1->isEnabled());
            EXPECT_EQ(d->CmbCampos->Items(), (QStringList{"COD_EMPL", "NOM_EMPL", "APE_EMPL", "COD_INTE"}));
            EXPECT_EQ(d->CmbCampos->Codigos(), (QStringList{"COD_EMPL", "NOM_EMPL", "APE_EMPL", "COD_INTE"}));
            EXPECT_EQ(d->CmbCampos->ItemIndex(), 0);
            EXPECT_TRUE(d->edtBusqueda->text().isEmpty());
            EXPECT_TRUE(d->edtValor->text().isEmpty());
            EXPECT_EQ(d->DBGrid1->model()->rowCount(), kCompanyEmployees);
            EXPECT_FALSE(d->DBGrid1->model()->flags(d->DBGrid1->model()->index(1, 1)) & Qt::ItemIsEditable);
            d->CdsTmp->SetRecNo(3);
            EXPECT_EQ(d->DBGrid1->RowColor(2), d->DBGrid1->ColorFoco);
            EXPECT_EQ(d->DBGrid1->RowColor(0), QColor(Qt::white));
            EXPECT_EQ(d->DBGrid1->RowColor(1), d->DBGrid1->ColorFilaB);
            EXPECT_TRUE(d->BitBtnAceptar->isEnabled());
            d->BitBtn2->click();
        },
        field);
    EXPECT_EQ(shows, 1);
}

// Titles: matched to the columns they become column titles; otherwise the message at each
// opening and the columns keep their field names. The combo shows the titles it has.
TEST_F(LookupTest, TitlesOfColumns)
{
    const QString mismatch = QStringLiteral("[Error en TITULOS][Falta definicion de titulos]");
    const QStringList names = {"COD_EMPL", "NOM_EMPL", "APE_EMPL", "COD_INTE", "NRO_CONT"};
    const struct {
        const char *name;
        QStringList titles;
        int messages;
        QStringList columns;
        QStringList combo;
    } cases[] = {
        {"one per column", EmployeeTitles(), 0, EmployeeTitles(), EmployeeTitles()},
        {"more than columns", EmployeeTitles() << "Sobra", 2, names, EmployeeTitles()},
        {"fewer than columns",
         {"Código", "Nombres"},
         2,
         names,
         {"Código", "Nombres", "APE_EMPL", "COD_INTE", "NRO_CONT"}},
        {"none", {}, 0, names, names},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        recorder->Clear();
        TKPField field;
        field.DataBaseName = QStringLiteral("DBBrovan");
        field.SQL() = EmployeeQuery();
        field.Titulos = c.titles;
        field.Variables = {QStringLiteral("cod_empl")};
        const bool accepted = RunField(
            [&](TCaptura *d) {
                EXPECT_EQ(GridTitles(d), c.columns);
                EXPECT_EQ(d->CmbCampos->Items(), c.combo);
                EXPECT_EQ(d->CmbCampos->Codigos(), names);
                QTest::keyClick(d->DBGrid1, Qt::Key_Return);
            },
            field);
        // The opening without rows and the one with all rows: one message each.
        EXPECT_EQ(recorder->messages, QStringList(c.messages, mismatch));
        EXPECT_TRUE(accepted);
        EXPECT_EQ(field.Valores().size(), 1);
    }
}

// With a number column chosen, a letter vanishes at once, the value box empties and nothing
// is reported; the row found so far stays.
TEST_F(LookupTest, LetterInNumberColumnVanishesSilently)
{
    QStringList result;
    Run(
        [&](TCaptura *d) {
            ASSERT_EQ(d->CmbCampos->CodigoActual(), QStringLiteral("COD_EMPL"));
            QTest::keyClicks(d->edtBusqueda, QStringLiteral("10010005"));
            EXPECT_EQ(Text(d, "COD_EMPL"), QStringLiteral("10010005"));
            d->edtValor->setText(QStringLiteral("algo"));
            QTest::keyClicks(d->edtBusqueda, QStringLiteral("x"));
            EXPECT_EQ(d->edtBusqueda->text(), QStringLiteral("10010005"));
            EXPECT_TRUE(d->edtValor->text().isEmpty());
            EXPECT_EQ(Text(d, "COD_EMPL"), QStringLiteral("10010005"));
            // A first key that is no number, or a blank, leaves the box empty.
            for (const QString &key : {QStringLiteral("a"), QStringLiteral(" "), QStringLiteral("-")}) {
                d->edtBusqueda->clear();
                QTest::keyClicks(d->edtBusqueda, key);
                EXPECT_TRUE(d->edtBusqueda->text().isEmpty()) << key.toStdString();
            }
            EXPECT_EQ(Text(d, "COD_EMPL"), QStringLiteral("10010005"));
            d->BitBtn2->click();
        },
        CompanyEmployees(), {}, result);
    EXPECT_TRUE(recorder->messages.isEmpty());
    EXPECT_TRUE(recorder->errors.isEmpty()) << recorder->errors.join(u'\n').toStdString();
}

// With a text column chosen, the typed text finds the first row that begins with it in any mix
// of case; emptying the box leaves that row; choosing another field empties both boxes and
// keeps the row.
TEST_F(LookupTest, IncrementalSearchOnTextColumn)
{
    QStringList result;
    Run(
        [&](TCaptura *d) {
            QTest::keyClick(d->CmbCampos, Qt::Key_Down);
            QTest::keyClick(d->CmbCampos, Qt::Key_Down);
            ASSERT_EQ(d->CmbCampos->CodigoActual(), QStringLiteral("APE_EMPL"));
            for (const QString &typed : {QStringLiteral("gar"), QStringLiteral("GAR"), QStringLiteral("gAr")}) {
                SCOPED_TRACE(typed.toStdString());
                d->CdsTmp->Last();
                d->edtBusqueda->clear();
                QTest::keyClicks(d->edtBusqueda, typed);
                EXPECT_EQ(RecNo(d), kGarciaRow + 1);
                EXPECT_EQ(Text(d, "APE_EMPL"), QStringLiteral("García Ramírez"));
                EXPECT_EQ(d->DBGrid1->currentIndex().row(), kGarciaRow);
            }
            // Further letters move on to the upper-case surname.
            QTest::keyClicks(d->edtBusqueda, QStringLiteral("z"));
            EXPECT_EQ(Text(d, "COD_EMPL"), QString::number(kGarzonCode));
            // Nothing begins so: the row stays.
            QTest::keyClicks(d->edtBusqueda, QStringLiteral("qq"));
            EXPECT_EQ(Text(d, "COD_EMPL"), QString::number(kGarzonCode));
            d->edtBusqueda->clear();
            EXPECT_EQ(Text(d, "COD_EMPL"), QString::number(kGarzonCode));

            d->edtBusqueda->setText(QStringLiteral("gar"));
            d->edtValor->setText(QStringLiteral("valor"));
            QTest::keyClick(d->CmbCampos, Qt::Key_Up);
            EXPECT_EQ(d->CmbCampos->CodigoActual(), QStringLiteral("NOM_EMPL"));
            EXPECT_TRUE(d->edtBusqueda->text().isEmpty());
            EXPECT_TRUE(d->edtValor->text().isEmpty());
            EXPECT_EQ(RecNo(d), kGarciaRow + 1);
            d->BitBtn2->click();
        },
        CompanyEmployees(), {}, result);
    EXPECT_TRUE(recorder->errors.isEmpty()) << recorder->errors.join(u'\n').toStdString();
}

// The value search puts the value box's text into the search box: numbers, dates and text are
// found; a value that does not convert brings the previous search text back and empties the
// value box.
TEST_F(LookupTest, ValueSearchByColumnType)
{
    FormatSettings::Instance().ShortDateFormat = QStringLiteral("dd/MM/yyyy");
    QStringList result;
    Run(
        [&](TCaptura *d) {
            ASSERT_EQ(d->CdsTmp->FieldByName(QStringLiteral("FEC_RECO"))->DataType(), TFieldType::DateTime);
            // The date of a row further down, and the first row that has it.
            d->CdsTmp->SetRecNo(9);
            const QDateTime date = d->CdsTmp->FieldByName(QStringLiteral("FEC_RECO"))->AsDateTime();
            d->CdsTmp->First();
            int first = 0;
            while (!d->CdsTmp->Eof()) {
                if (d->CdsTmp->FieldByName(QStringLiteral("FEC_RECO"))->AsDateTime() == date) {
                    first = RecNo(d);
                    break;
                }
                d->CdsTmp->Next();
            }
            d->CdsTmp->First();

            const struct {
                int combo;
                QString value;
                int recNo;      // 0: not found, the row stays
                QString search; // the search box afterwards
            } cases[] = {
                {0, QStringLiteral("10010004"), 0, QStringLiteral("10010004")},
                {2, date.date().toString(QStringLiteral("dd/MM/yyyy")), first,
                 date.date().toString(QStringLiteral("dd/MM/yyyy"))},
                {1, QStringLiteral("c01-0010"), 0, QStringLiteral("c01-0010")},
                {2, QStringLiteral("31/02/2024"), -1, QStringLiteral("antes")},
                {0, QStringLiteral("diez"), -1, QStringLiteral("antes")},
            };
            for (const auto &c : cases) {
                SCOPED_TRACE(c.value.toStdString());
                d->CmbCampos->SetItemIndex(c.combo);
                d->CdsTmp->First();
                const int before = RecNo(d);
                d->edtBusqueda->blockSignals(true);
                d->edtBusqueda->setText(QStringLiteral("antes"));
                d->edtBusqueda->blockSignals(false);
                d->edtValor->setText(c.value);
                d->SpeedButton1->click();
                EXPECT_EQ(d->edtBusqueda->text(), c.search);
                if (c.recNo < 0) {
                    EXPECT_TRUE(d->edtValor->text().isEmpty());
                    EXPECT_EQ(RecNo(d), before);
                } else {
                    EXPECT_EQ(d->edtValor->text(), c.value);
                    if (c.recNo > 0) {
                        EXPECT_EQ(RecNo(d), c.recNo);
                    }
                }
            }
            // The number and the contract: the rows that hold them.
            d->CmbCampos->SetItemIndex(0);
            d->edtValor->setText(QStringLiteral("10010004"));
            d->SpeedButton1->click();
            EXPECT_EQ(Text(d, "COD_EMPL"), QStringLiteral("10010004"));
            d->CmbCampos->SetItemIndex(1);
            d->edtValor->setText(QStringLiteral("c01-0010"));
            d->SpeedButton1->click();
            EXPECT_TRUE(Text(d, "NRO_CONT").startsWith(QStringLiteral("C01-0010")));
            // The same text again searches again.
            d->CdsTmp->First();
            d->SpeedButton1->click();
            EXPECT_TRUE(Text(d, "NRO_CONT").startsWith(QStringLiteral("C01-0010")));
            d->BitBtn2->click();
        },
        {QStringLiteral("SELECT COD_EMPL, NRO_CONT, FEC_RECO FROM NM_DLICT"), QStringLiteral("WHERE COD_EMPR = 1")}, {},
        result);
    EXPECT_TRUE(recorder->messages.isEmpty());
    EXPECT_TRUE(recorder->errors.isEmpty()) << recorder->errors.join(u'\n').toStdString();
}

// An empty result: Accept is disabled, Enter and a double click do nothing, Cancel still ends.
TEST_F(LookupTest, EmptyResultOnlyCancels)
{
    QStringList result = {QStringLiteral("previo")};
    const bool accepted = Run(
        [&](TCaptura *d) {
            EXPECT_EQ(d->CdsTmp->RecordCount(), 0);
            EXPECT_FALSE(d->BitBtnAceptar->isEnabled());
            for (QWidget *target : {static_cast<QWidget *>(d->DBGrid1), static_cast<QWidget *>(d->edtBusqueda),
                                    static_cast<QWidget *>(d->BitBtn2), static_cast<QWidget *>(d->BitBtn3)}) {
                QTest::keyClick(target, Qt::Key_Return);
                EXPECT_TRUE(d->isVisible()) << target->objectName().toStdString();
            }
            QTest::mouseDClick(d->DBGrid1->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 30));
            EXPECT_TRUE(d->isVisible());
            EXPECT_FALSE(gBoDobleClick);
            QTest::keyClicks(d->edtBusqueda, QStringLiteral("abc"));
            EXPECT_TRUE(d->isVisible());
            d->BitBtn2->click();
        },
        {QStringLiteral("SELECT COD_EMPL, NOM_EMPL FROM BI_EMPLE WHERE COD_EMPR = 999")}, {QStringLiteral("cod_empl")},
        result);
    EXPECT_FALSE(accepted);
    EXPECT_EQ(result, QStringList{QStringLiteral("previo")});
    EXPECT_TRUE(recorder->messages.isEmpty());
    EXPECT_TRUE(recorder->errors.isEmpty()) << recorder->errors.join(u'\n').toStdString();
}

// Enter in the value box runs the value search and leaves the dialog open on the row it found;
// Enter in the incremental search box then accepts that row. A clerk who types a code and
// presses Enter never gets the row that was current before.
TEST_F(LookupTest, EnterSearchesInTheValueBoxAndAcceptsInTheSearchBox)
{
    QStringList result;
    const bool accepted = Run(
        [&](TCaptura *d) {
            d->CmbCampos->SetItemIndex(0);
            d->CdsTmp->First();
            const QString before = Text(d, "COD_EMPL");
            const QString wanted = QStringLiteral("10010012");
            ASSERT_NE(before, wanted);
            d->edtValor->setFocus();
            QTest::keyClicks(d->edtValor, wanted);
            QTest::keyClick(d->edtValor, Qt::Key_Return);
            ASSERT_TRUE(d->isVisible());
            EXPECT_EQ(Text(d, "COD_EMPL"), wanted);
            EXPECT_EQ(d->edtBusqueda->text(), wanted);
            QTest::keyClick(d->edtValor, Qt::Key_Enter);
            EXPECT_TRUE(d->isVisible());
            d->edtBusqueda->setFocus();
            QTest::keyClick(d->edtBusqueda, Qt::Key_Return);
            EXPECT_FALSE(d->isVisible());
        },
        EmployeeQuery(), {QStringLiteral("cod_empl"), QStringLiteral("nro_cont")}, result, EmployeeTitles());
    EXPECT_TRUE(accepted);
    ASSERT_EQ(result.size(), 2);
    EXPECT_EQ(result[0], QStringLiteral("10010012"));
    EXPECT_TRUE(recorder->errors.isEmpty()) << recorder->errors.join(u'\n').toStdString();
}

// A larger dialog gives the room to the grid and the search box; the buttons, the value search
// and the navigator follow the right and bottom edges, so every column can be brought into view.
TEST_F(LookupTest, ResizingGivesTheRoomToTheGrid)
{
    TCaptura fresh;
    fresh.show();
    fresh.resize(1021, 609);
    EXPECT_EQ(fresh.DBGrid1->geometry(), QRect(13, 50, 846, 527));
    EXPECT_EQ(fresh.edtBusqueda->geometry(), QRect(203, 23, 656, 21));
    EXPECT_EQ(fresh.edtValor->pos(), QPoint(860, 23));
    EXPECT_EQ(fresh.SpeedButton1->pos(), QPoint(981, 19));
    EXPECT_EQ(fresh.Panel2->pos(), QPoint(865, 50));
    EXPECT_EQ(fresh.sistemas->pos(), QPoint(865, 199));
    EXPECT_EQ(fresh.KNavegador1->pos(), QPoint(591, 578));
    for (QWidget *child : fresh.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (child->isVisible()) {
            EXPECT_TRUE(fresh.rect().contains(child->geometry())) << child->objectName().toStdString();
        }
    }
    fresh.resize(721, 409);
    EXPECT_EQ(fresh.DBGrid1->geometry(), QRect(13, 50, 546, 327));
    EXPECT_EQ(fresh.Panel2->pos(), QPoint(565, 50));
}

// The dialog comes back at the size the clerk gave it and with the search field of the last
// lookup of the same caption; the grid's column widths come back too.
TEST_F(LookupTest, SizeSearchFieldAndColumnWidthsAreRemembered)
{
    OpenUserSettings()->clear();
    QStringList result;
    Run(
        [&](TCaptura *d) {
            EXPECT_EQ(d->size(), QSize(721, 409));
            EXPECT_EQ(d->CmbCampos->ItemIndex(), 0);
            d->resize(900, 500);
            d->CmbCampos->SetItemIndex(4); // "Número de Contrato"
            d->DBGrid1->horizontalHeader()->resizeSection(2, 222);
            d->BitBtn2->click();
        },
        EmployeeQuery(), {QStringLiteral("cod_empl")}, result, EmployeeTitles(), QStringLiteral("Lista de Empleados"));
    Run(
        [&](TCaptura *d) {
            EXPECT_EQ(d->size(), QSize(900, 500));
            EXPECT_EQ(d->CmbCampos->CodigoActual(), QStringLiteral("NRO_CONT"));
            EXPECT_EQ(d->DBGrid1->columnWidth(2), 222);
            d->BitBtn2->click();
        },
        EmployeeQuery(), {QStringLiteral("cod_empl")}, result, EmployeeTitles(), QStringLiteral("Lista de Empleados"));
    // Another lookup starts on its first field.
    Run(
        [&](TCaptura *d) {
            EXPECT_EQ(d->CmbCampos->ItemIndex(), 0);
            d->BitBtn2->click();
        },
        EmployeeQuery(), {QStringLiteral("cod_empl")}, result, EmployeeTitles(), QStringLiteral("Otra lista"));
}
