// The stored layout against the form's tables: every control with its kind, parent, place, tab
// order, caption, field, shading and read-only setting; the pages; the inherited components this
// form changes; the settings of the lookup button.

#include "FormFixture.h"

#include "CodigosNmDlict.h"
#include "DNmDlict.h"
#include "SClientDataSet.h"
#include "TDBComboBox.h"
#include "TDBEdit.h"
#include "TDataSet.h"
#include "TKInfoAyuda.h"
#include "TKNavegador.h"
#include "TKNotas.h"
#include "TKPField.h"
#include "TKsFecha.h"
#include "UNmDlict.h"

#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <set>

namespace {

// Bit flags, joined with | in a row: DBEdit4's Shaded | ReadOnly is 1 + 2 = 3. They describe
// TDBEdit controls only, and a clear bit is an expectation as well: a box without Recalc must have
// no OnExit handler.
enum : unsigned { Shaded = 1, ReadOnly = 2, Recalc = 4 };

// What one control must look like. The table fills these members by position, so a member added or
// moved here means changing each row. Rows name controls and parents by objectName, and a
// container's position in the table does not matter.
struct ControlRow {
    const char *name;
    const char *kind;
    const char *parent;
    // Left and top count from the parent's corner, not the form's. The width alone decides whether
    // the size is compared exactly.
    int left, top, width, height; // width and height 0: a label, sized by its text
    // Counts from 0 again within each parent, so equal numbers under different parents do not
    // clash.
    int tab;                      // -1: not in the tab order
    // nullptr and "" differ: nullptr skips the check, as for PageControl1, while "" demands an
    // empty caption, as for grpFechas.
    const char *content;          // field of a data-aware control, caption of a label or group
    unsigned flags;
};

// clang-format off
const ControlRow kControls[] = {
    {"grpEmpleado", "QGroupBox", "frmNmDlictDiseno", 34, 16, 735, 70, 0, "Empleado", 0},
    {"grpFechas", "QGroupBox", "frmNmDlictDiseno", 34, 90, 735, 66, 1, "", 0},
    {"PageControl1", "QTabWidget", "frmNmDlictDiseno", 17, 162, 752, 205, 2, nullptr, 0},

    {"lblIdentificacion", "QLabel", "grpEmpleado", 10, 21, 0, 0, -1, "Identificación", 0},
    {"Label2", "QLabel", "grpEmpleado", 149, 21, 0, 0, -1, "Nombres", 0},
    {"Label3", "QLabel", "grpEmpleado", 315, 23, 0, 0, -1, "Apellidos", 0},
    {"Label4", "QLabel", "grpEmpleado", 489, 20, 0, 0, -1, "Nùm. Contrato", 0},
    {"Label12", "QLabel", "grpEmpleado", 565, 21, 0, 0, -1, "Cod. Interno", 0},
    {"DBEdit1", "TDBEdit", "grpEmpleado", 10, 37, 107, 22, 0, "COD_EMPL", 0},
    {"KNotas1", "TKNotas", "grpEmpleado", 119, 32, 28, 28, -1, nullptr, 0},
    {"DBEdit2", "TDBEdit", "grpEmpleado", 150, 37, 162, 22, 1, "nom_empl", Shaded},
    {"DBEdit3", "TDBEdit", "grpEmpleado", 313, 37, 175, 22, 2, "ape_empl", Shaded},
    {"DBEdit4", "TDBEdit", "grpEmpleado", 489, 37, 73, 22, 3, "NRO_CONT", Shaded | ReadOnly},
    {"DBEdit28", "TDBEdit", "grpEmpleado", 564, 37, 67, 22, 4, "COD_INTE", Shaded | ReadOnly},
    {"KPFldCodEmpl", "TKPField", "grpEmpleado", 633, 36, 24, 21, -1, nullptr, 0},

    {"LblFecProc", "QLabel", "grpFechas", 16, 16, 0, 0, -1, "Fecha", 0},
    {"DBEdit5", "TDBEdit", "grpFechas", 16, 32, 80, 22, 0, "FEC_RECO", 0},
    {"KsFecha", "TKsFecha", "grpFechas", 96, 32, 22, 23, -1, "FEC_RECO", 0},
    {"Label5", "QLabel", "grpFechas", 128, 16, 0, 0, -1, "Tipo Beneficio", 0},
    {"dbcboTipoBeneficio", "TDBComboBox", "grpFechas", 128, 32, 145, 22, 1, "TIP_REGI", 0},
    {"Label7", "QLabel", "grpFechas", 280, 16, 0, 0, -1, "Estado", 0},
    {"DBComboBox2", "TDBComboBox", "grpFechas", 280, 32, 203, 22, 2, "EST_REGI", 0},
    {"Label6", "QLabel", "grpFechas", 489, 16, 0, 0, -1, "Fecha de Pago", 0},
    {"DBEdit6", "TDBEdit", "grpFechas", 489, 32, 80, 22, 3, "FEC_PAGO", 0},
    {"KsFechaPago", "TKsFecha", "grpFechas", 569, 32, 22, 23, -1, "FEC_PAGO", 0},
    {"Label25", "QLabel", "grpFechas", 601, 16, 0, 0, -1, "Fecha Novedad", 0},
    {"DBEdit29", "TDBEdit", "grpFechas", 601, 32, 80, 22, 4, "FEC_NOVE", 0},
    {"KsFecha1", "TKsFecha", "grpFechas", 681, 32, 22, 23, -1, "FEC_NOVE", 0},

    {"grpComisariato", "QGroupBox", "tbComisariato", 18, 50, 671, 68, 0, "", 0},
    {"Label8", "QLabel", "grpComisariato", 17, 18, 0, 0, -1, "Empleado", 0},
    {"Label19", "QLabel", "grpComisariato", 103, 18, 0, 0, -1, "Familiar", 0},
    {"Label18", "QLabel", "grpComisariato", 208, 18, 0, 0, -1, "Total", 0},
    {"Label10", "QLabel", "grpComisariato", 291, 17, 0, 0, -1, "Valor", 0},
    {"Label9", "QLabel", "grpComisariato", 467, 35, 0, 0, -1, "Valor Total Comisariato", 0},
    {"DBEdit7", "TDBEdit", "grpComisariato", 16, 33, 80, 22, 0, "CMS_EMPL", Recalc},
    {"DBEdit9", "TDBEdit", "grpComisariato", 99, 33, 80, 22, 1, "CMS_FAMI", Recalc},
    {"DBEdit10", "TDBEdit", "grpComisariato", 207, 33, 80, 22, 2, "CMS_CTOT", Shaded | ReadOnly},
    {"DBEdit8", "TDBEdit", "grpComisariato", 289, 33, 80, 22, 3, "CMS_VALR", Recalc},
    {"DBEdit11", "TDBEdit", "grpComisariato", 582, 33, 80, 22, 4, "CMS_TOTA", Shaded | ReadOnly},

    {"GroupBox1", "QGroupBox", "tbTarifa", 18, 49, 671, 68, 0, "", 0},
    {"Label29", "QLabel", "GroupBox1", 17, 18, 0, 0, -1, "Empleado", 0},
    {"Label33", "QLabel", "GroupBox1", 103, 18, 0, 0, -1, "Familiar", 0},
    {"Label32", "QLabel", "GroupBox1", 208, 18, 0, 0, -1, "Total", 0},
    {"Label30", "QLabel", "GroupBox1", 291, 17, 0, 0, -1, "Valor", 0},
    {"Label31", "QLabel", "GroupBox1", 467, 35, 0, 0, -1, "Valor Total Comisariato", 0},
    {"DBEdit33", "TDBEdit", "GroupBox1", 16, 33, 80, 22, 0, "CMS_EMPL", Recalc},
    {"DBEdit35", "TDBEdit", "GroupBox1", 99, 33, 80, 22, 1, "CMS_FAMI", Recalc},
    {"DBEdit36", "TDBEdit", "GroupBox1", 207, 33, 80, 22, 2, "CMS_CTOT", Shaded | ReadOnly},
    {"DBEdit34", "TDBEdit", "GroupBox1", 289, 33, 80, 22, 3, "CMS_VALR", Recalc},
    {"DBEdit37", "TDBEdit", "GroupBox1", 582, 33, 80, 22, 4, "CMS_TOTA", Shaded | ReadOnly},

    {"grpBonos", "QGroupBox", "tbBono", 15, 7, 671, 156, 0, "", 0},
    {"Label11", "QLabel", "grpBonos", 32, 50, 0, 0, -1, "Desayuno", 0},
    {"Label15", "QLabel", "grpBonos", 35, 74, 0, 0, -1, "Almuerzo", 0},
    {"Label17", "QLabel", "grpBonos", 44, 99, 0, 0, -1, "Comida", 0},
    {"Label20", "QLabel", "grpBonos", 88, 29, 0, 0, -1, "Derecho", 0},
    {"Label21", "QLabel", "grpBonos", 168, 30, 0, 0, -1, "Descuento", 0},
    {"Label22", "QLabel", "grpBonos", 254, 29, 0, 0, -1, "Paga", 0},
    {"Label23", "QLabel", "grpBonos", 334, 29, 0, 0, -1, "Valor Ración", 0},
    {"Label24", "QLabel", "grpBonos", 418, 29, 0, 0, -1, "Observaciones", 0},
    {"Label13", "QLabel", "grpBonos", 492, 128, 0, 0, -1, "Valor Total Bonos", 0},
    {"DBEdit14", "TDBEdit", "grpBonos", 86, 46, 80, 22, 0, "DES_CTOT", Recalc},
    {"DBEdit15", "TDBEdit", "grpBonos", 168, 46, 80, 22, 1, "DES_DESC", Recalc},
    {"DBEdit13", "TDBEdit", "grpBonos", 251, 46, 80, 22, 2, "DES_PAGA", Shaded | ReadOnly},
    {"DBEdit12", "TDBEdit", "grpBonos", 333, 46, 80, 22, 3, "DES_VALR", Recalc},
    {"DBEdit17", "TDBEdit", "grpBonos", 416, 46, 246, 22, 4, "DES_OBSE", 0},
    {"DBEdit18", "TDBEdit", "grpBonos", 86, 72, 80, 22, 5, "ALM_CTOT", Recalc},
    {"DBEdit19", "TDBEdit", "grpBonos", 168, 72, 80, 22, 6, "ALM_DESC", Recalc},
    {"DBEdit20", "TDBEdit", "grpBonos", 251, 72, 80, 22, 7, "ALM_PAGA", Shaded | ReadOnly},
    {"DBEdit21", "TDBEdit", "grpBonos", 333, 72, 80, 22, 8, "ALM_VALR", Recalc},
    {"DBEdit22", "TDBEdit", "grpBonos", 416, 72, 246, 22, 9, "ALM_OBSE", 0},
    {"DBEdit23", "TDBEdit", "grpBonos", 86, 97, 80, 22, 10, "COM_CTOT", Recalc},
    {"DBEdit24", "TDBEdit", "grpBonos", 168, 97, 80, 22, 11, "COM_DESC", Recalc},
    {"DBEdit25", "TDBEdit", "grpBonos", 251, 97, 80, 22, 12, "COM_PAGA", Shaded | ReadOnly},
    {"DBEdit26", "TDBEdit", "grpBonos", 333, 97, 80, 22, 13, "COM_VALR", Recalc},
    {"DBEdit27", "TDBEdit", "grpBonos", 416, 97, 246, 22, 14, "COM_OBSE", 0},
    {"DBEdit16", "TDBEdit", "grpBonos", 582, 125, 80, 22, 15, "TIQ_TOTA", Shaded | ReadOnly},

    {"Label1", "QLabel", "tbTipo", 241, 75, 0, 0, -1, "Tipo de Beneficio no Definido", 0},

    {"grpJornada", "QGroupBox", "tbJornada", 29, 32, 621, 89, 0, "", 0},
    {"Label26", "QLabel", "grpJornada", 24, 21, 0, 0, -1, "Cantidad Ración", 0},
    {"Label27", "QLabel", "grpJornada", 130, 21, 0, 0, -1, "Valor Ración", 0},
    {"Label28", "QLabel", "grpJornada", 353, 43, 0, 0, -1, "Total Jornada Anticipada", 0},
    {"DBEdit30", "TDBEdit", "grpJornada", 21, 41, 83, 22, 0, "JOR_CANT", Recalc},
    {"DBEdit31", "TDBEdit", "grpJornada", 130, 41, 80, 22, 1, "JOR_VALR", Recalc},
    {"DBEdit32", "TDBEdit", "grpJornada", 476, 41, 118, 22, 2, "JOR_TOTA", Shaded | ReadOnly},
};
// clang-format on

class LayoutTest : public FormTest {};

// Reads from a live control the value that its row keeps in `content`. The first test uses it
// twice: to compare with the table and to measure a label's text.
QString Content(QWidget *control)
{
    // For a data-aware control this is the name of the bound field, not the text on show, so the
    // result does not depend on the current record.
    if (auto *edit = qobject_cast<TDBEdit *>(control))
        return edit->DataField();
    if (auto *combo = qobject_cast<TDBComboBox *>(control))
        return combo->DataField();
    // A calendar button carries a field of its own, which the table gives the same name as its
    // box: KsFecha and DBEdit5 both say FEC_RECO.
    if (auto *fecha = qobject_cast<TKsFecha *>(control))
        return fecha->DatField();
    // A caption as it reads: the "&" before a label's mnemonic letter only underlines it.
    if (auto *label = qobject_cast<QLabel *>(control))
        return QString(label->text()).remove(u'&');
    // A group title is compared as stored, without removing "&" as is done for labels.
    if (auto *group = qobject_cast<QGroupBox *>(control))
        return group->title();
    // Kinds without content, such as TKNotas or the tab widget, end here with a null string. Their
    // rows hold nullptr, so the result is not compared.
    return QString();
}

// Goes from the table to the form: each row must find its control. A control that has no row goes
// unnoticed here; the next test looks in that direction.
TEST_F(LayoutTest, EveryControlHasItsKindPlaceFieldShadingAndReadOnlySetting)
{
    for (const ControlRow &row : kControls) {
        // Adds the row's name to each failure below, which would otherwise show only the values
        // and not the control they belong to.
        SCOPED_TRACE(row.name);
        QWidget *control = Widget(row.name);
        // ASSERT rather than EXPECT because the lines below dereference the pointer. It leaves the
        // whole test, so one missing control also keeps the later rows from being checked.
        ASSERT_NE(control, nullptr);
        // Compares by class name through the meta-object, so a subclass of the listed kind passes
        // too. The message shows the actual class.
        EXPECT_TRUE(control->inherits(row.kind)) << control->metaObject()->className();
        ASSERT_NE(control->parentWidget(), nullptr);
        // The direct parent must match, not just some ancestor, since the position checked next is
        // relative to it.
        EXPECT_EQ(control->parentWidget()->objectName(), QString::fromLatin1(row.parent));
        EXPECT_EQ(control->pos(), QPoint(row.left, row.top));
        if (row.width > 0) {
            EXPECT_EQ(control->size(), QSize(row.width, row.height));
        } else { // a label is as wide as its text
            // Font metrics vary between machines, so a label gets a lower bound instead of an
            // exact width: it fails only when its text would be cut off. Content() has removed the
            // "&", which takes no room on screen.
            EXPECT_GE(control->width(), control->fontMetrics().horizontalAdvance(Content(control)));
        }
        if (row.content) {
            // Captions hold accented letters ("Identificación"), so they are decoded as UTF-8;
            // control names are plain ASCII and Latin-1 is enough for them.
            EXPECT_EQ(Content(control), QString::fromUtf8(row.content));
        }
        if (auto *edit = qobject_cast<TDBEdit *>(control)) {
            EXPECT_EQ(edit->DataSource(), frmNmDlict->dtsFrm);
            // Compared in both directions: a shaded box whose row lacks the flag fails just as an
            // unshaded one whose row has it.
            EXPECT_EQ(edit->Shaded(), bool(row.flags & Shaded));
            if (row.flags & Shaded) {
                EXPECT_EQ(edit->Color(), clInactiveCaption());
            }
            EXPECT_EQ(edit->ReadOnly(), bool(row.flags & ReadOnly));
            // Tests only whether a handler is attached, not which one. DBEdit7 must have one;
            // DBEdit17, a remarks box with flags 0, must not.
            EXPECT_EQ(bool(edit->OnExit), bool(row.flags & Recalc));
        }
        if (auto *combo = qobject_cast<TDBComboBox *>(control)) {
            EXPECT_EQ(combo->DataSource(), frmNmDlict->dtsFrm);
        }
        if (auto *fecha = qobject_cast<TKsFecha *>(control)) {
            EXPECT_EQ(fecha->DataSource(), frmNmDlict->dtsFrm);
            // The given hint, and the key that opens the calendar from its box.
            EXPECT_EQ(fecha->toolTip(), QStringLiteral("Fecha (F4)"));
        }
    }
}

// The reverse of the test above: walks the form's controls and looks each one up in the table, so
// a control added to the form without a row fails here.
TEST_F(LayoutTest, TheTablesCoverEveryControlOfTheForm)
{
    std::set<QString> listed;
    for (const ControlRow &row : kControls)
        listed.insert(QString::fromLatin1(row.name));
    // The search starts at the widget that holds the rows' outermost groups, so controls of the
    // form outside it need no row.
    QWidget *design = Widget("frmNmDlictDiseno");
    ASSERT_NE(design, nullptr);
    int dataAware = 0;
    // findChildren is recursive, so it also reaches the boxes inside groups and on tab pages that
    // are not in front.
    for (QWidget *child : design->findChildren<QWidget *>()) {
        if (qobject_cast<QTabBar *>(child->parentWidget()))
            continue; // the tab bar's own scroll buttons
        // Only these kinds need a row. The pages themselves, such as tbBono, appear in the table
        // just as parents.
        if (child->inherits("TDBEdit") || child->inherits("TDBComboBox") || child->inherits("QLabel") ||
            child->inherits("QGroupBox") || child->inherits("QToolButton")) {
            EXPECT_TRUE(listed.count(child->objectName())) << child->objectName().toStdString();
        }
        dataAware += child->inherits("TDBEdit") ? 1 : 0;
    }
    // DBEdit1 to DBEdit37. The count is taken from the form, so a box removed together with its
    // row is still noticed.
    EXPECT_EQ(dataAware, 37);
    int recalc = 0;
    for (const ControlRow &row : kControls)
        recalc += (row.flags & Recalc) ? 1 : 0;
    // 3 on the Comisariato page, 3 on the fixed-rate page, 9 on the vouchers page and 2 on the
    // Jornada page. A handler dropped from both the form and its row would pass the first test;
    // this total catches it.
    EXPECT_EQ(recalc, 17);
}

// Tab goes through each parent's controls in their tab order, and from one parent to the next.
TEST_F(LayoutTest, TabOrderFollowsTheTables)
{
    // Qt keeps the focus chain as a ring over all widgets of the window, labels and NoFocus
    // buttons included. Neighbouring stops are therefore rarely adjacent in this list, and only
    // their order can be compared.
    QList<QWidget *> chain;
    QWidget *first = Widget("DBEdit1");
    // Starting at DBEdit1 gives it position 0 and everything after it a higher one. The limit of
    // 1000 ends the walk should the ring never come back to the start.
    QWidget *widget = first;
    do {
        chain << widget;
        widget = widget->nextInFocusChain();
    } while (widget && widget != first && chain.size() < 1000);

    // Gives -1 for a widget that is not in the chain.
    auto position = [&](const char *name) { return chain.indexOf(Widget(name)); };
    // Grouped by parent because the tab numbers restart in each one. The stored pointers refer to
    // the constant table and stay valid.
    QHash<QString, QList<const ControlRow *>> byParent;
    // Group boxes have tab numbers but are left out, as they only contain the stops. The tab
    // widget is the single entry of its parent, so it forms no pair below; its place is checked
    // after the loop.
    for (const ControlRow &row : kControls)
        if (row.tab >= 0 &&
            (QString::fromLatin1(row.kind).startsWith(u"TDB") || row.kind == QStringLiteral("QTabWidget")))
            byParent[QString::fromLatin1(row.parent)] << &row;
    for (auto it = byParent.cbegin(); it != byParent.cend(); ++it) {
        // A copy, since the map is walked through const iterators and the list is sorted next.
        // Sorting frees the table from having to list its rows in tab order.
        QList<const ControlRow *> rows = it.value();
        std::sort(rows.begin(), rows.end(), [](auto *a, auto *b) { return a->tab < b->tab; });
        // Comparing neighbours is enough to prove the whole order. In grpBonos the positions must
        // rise from DBEdit14 to DBEdit15, DBEdit13, DBEdit12 and so on; a parent with one row has
        // nothing to compare.
        for (int i = 1; i < rows.size(); ++i) {
            SCOPED_TRACE(rows[i]->name);
            // Without this a missing control would pass, as its -1 is less than any real position.
            // The last row needs no such check: it must lie after one that is already known to be
            // in the chain.
            EXPECT_GE(position(rows[i - 1]->name), 0);
            EXPECT_LT(position(rows[i - 1]->name), position(rows[i]->name));
        }
    }
    // Employee group, then dates and codes, then the pages.
    EXPECT_LT(position("DBEdit28"), position("DBEdit5"));
    // Each of these comparisons takes the last stop of one parent and the first of the next, which
    // joins the separate orders proved above.
    EXPECT_LT(position("DBEdit29"), position("PageControl1"));
    EXPECT_LT(position("PageControl1"), position("DBEdit7"));
    // The buttons beside the boxes are not in the tab order.
    for (const char *button : {"KNotas1", "KPFldCodEmpl", "KsFecha", "KsFechaPago", "KsFecha1"})
        EXPECT_EQ(Widget(button)->focusPolicy(), Qt::NoFocus) << button;
}

TEST_F(LayoutTest, PagesInOrderWithTheirCaptionsAndTheNoticeInItsOwnFont)
{
    auto *pages = Control<QTabWidget>("PageControl1");
    // The order is the page index. tbTipo, in the middle, is the page that holds the "no Definido"
    // notice.
    const QList<std::pair<const char *, const char *>> expected = {
        {"tbComisariato", "Comisariato"},    {"tbBono", "Bonos de Alimentación"},     {"tbTipo", "Tipo de Beneficio"},
        {"tbJornada", "Jornada Anticipada"}, {"tbTarifa", "Comisariato Tarifa Fija"},
    };
    // Must stop the test on a mismatch: the loop runs to the form's page count, and an extra page
    // would index past the end of `expected`.
    ASSERT_EQ(pages->count(), expected.size());
    for (int i = 0; i < pages->count(); ++i) {
        EXPECT_EQ(pages->widget(i)->objectName(), QString::fromLatin1(expected[i].first));
        EXPECT_EQ(pages->tabText(i), QString::fromUtf8(expected[i].second));
    }
    auto *notice = Control<QLabel>("Label1");
    EXPECT_EQ(notice->font().family(), QStringLiteral("Arial"));
    // QFontInfo reports the font really in use, while family() above returns the one asked for.
    // The pixel size is read here because QFont::pixelSize() is -1 when the size was set in
    // points.
    EXPECT_EQ(QFontInfo(notice->font()).pixelSize(), 16);
    EXPECT_EQ(notice->palette().color(QPalette::WindowText), QColor(Qt::black));
}

TEST_F(LayoutTest, ComboBoxesListTheCodeTablesLabels)
{
    // Collects the texts in display order, so the comparisons below fail on a changed order as
    // well as on a changed label.
    const auto items = [](QComboBox *combo) {
        QStringList texts;
        for (int i = 0; i < combo->count(); ++i)
            texts << combo->itemText(i);
        return texts;
    };
    // Four types for five pages: the tbTipo page has no item of its own. These texts are not the
    // page captions either: "Bono" here, "Bonos de Alimentación" on the tab.
    EXPECT_EQ(items(Control<QComboBox>("dbcboTipoBeneficio")),
              (QStringList{"Comisariato", "Bono", "Jornada Anticipada", "Comisariato Tarifa Fija"}));
    EXPECT_EQ(items(Control<QComboBox>("DBComboBox2")),
              (QStringList{"Liquidado", "Viatico Atrasado", "Enviado", "Integracion", "Integracion Ajuste",
                           "Integracion Descuento", "Liquidado Integracion", "Liquidado Integracion Ajuste",
                           "Liquidado Integracion Descuento", "Enviado Integracion", "Enviado Integracion Ajuste",
                           "Enviado Integracion Descuento"}));
    // The literal list above pins the wording, this line ties the box to the code table. Changing
    // a label in only one of the two places makes one of the comparisons fail.
    EXPECT_EQ(items(Control<QComboBox>("DBComboBox2")), Etiquetas(EstadosRegistro));
}

TEST_F(LayoutTest, FormSettingsAndInheritedComponents)
{
    EXPECT_EQ(frmNmDlict->windowTitle(), QStringLiteral("frmNmDlict"));
    EXPECT_EQ(frmNmDlict->objectName(), QStringLiteral("frmNmDlict"));
    EXPECT_EQ(frmNmDlict->NotasBrovan->TituloForma, QStringLiteral("Detalle de Liquidacion Comisariato y Bonos"));
    EXPECT_EQ(frmNmDlict->ImgBrovan->height(), 61);
    EXPECT_EQ(frmNmDlict->DBEUsuario->MaxLength(), 0);
    EXPECT_TRUE(frmNmDlict->KNvgdrFrm->Hints().isEmpty());
    EXPECT_EQ(frmNmDlict->Panel2->height(), frmNmDlict->PnlFrmPrncpal->height() - 2);
    // Compares identity, with the query cast to its base class. The data source, the notes button
    // and the help component must all hold this same object, so that they follow the same current
    // record.
    EXPECT_EQ(frmNmDlict->dtsFrm->DataSet(), static_cast<TDataSet *>(DtmNmDlict->QryNmDlict));
    EXPECT_EQ(frmNmDlict->KNotas1->Dataset(), static_cast<TDataSet *>(DtmNmDlict->QryNmDlict));
    EXPECT_EQ(frmNmDlict->KNotas1->Forma, QStringLiteral("frmNmDlict"));
    EXPECT_EQ(frmNmDlict->KNotas1->Campo, QStringLiteral("COD_EMPL"));
    // The list must hold the data module and nothing else; a further holder fails too.
    EXPECT_EQ(frmNmDlict->ReportHolders(), (QList<QObject *>{DtmNmDlict}));
    // Stops the test before the pointer is used in the lines below.
    ASSERT_NE(frmNmDlict->KInfoAyuda1, nullptr);
    EXPECT_EQ(frmNmDlict->KInfoAyuda1->objectName(), QStringLiteral("KInfoAyuda1"));
    EXPECT_EQ(frmNmDlict->KInfoAyuda1->Dataset(), static_cast<TDataSet *>(DtmNmDlict->QryNmDlict));
    // The buddy link is what lets the label's mnemonic, Alt+I, move the focus to the employee code
    // box.
    EXPECT_EQ(Control<QLabel>("lblIdentificacion")->buddy(), Widget("DBEdit1"));
}

TEST_F(LayoutTest, LookupButtonSettings)
{
    TKPField *lupa = frmNmDlict->KPFldCodEmpl;
    // The comparison is case-sensitive and ordered. The table binds DBEdit1, DBEdit28 and DBEdit4
    // to the same three names in capitals.
    EXPECT_EQ(lupa->Variables, (QStringList{"cod_empl", "cod_inte", "nro_cont"}));
    EXPECT_EQ(lupa->Titulo, QStringLiteral("Lista de Empleados"));
    // Five titles against three variables, so the two lists do not pair up one to one.
    EXPECT_EQ(lupa->Titulos, (QStringList{"Código", "Nombres", "Apellidos", "Código Interno", "Número de Contrato"}));
    EXPECT_EQ(lupa->DataBaseName, QStringLiteral("DBBrovan"));
    EXPECT_EQ(lupa->Tag, 0);
    EXPECT_EQ(lupa->Hint(), QStringLiteral("Lupa (F4)"));
}

} // namespace
