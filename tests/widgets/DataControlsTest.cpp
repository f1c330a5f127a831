/*
 * Drives database-bound edits, a combo box and a date button with simulated keys, clicks and
 * signals, and checks what reaches the fields of a sample dataset. The fixtures open the dataset,
 * bind the controls and show them, because typing and focus changes need a visible, active window.
 * For the edits, typing puts the dataset into edit or insert state, and the text reaches the field
 * when the box is left, Enter is pressed or the dataset is posted. A MessageRecorder collects the
 * errors, so a refused value can be checked without a message box blocking the run.
 */
#include "SampleData.h"
#include "TestSupport.h"

#include "FormatSettings.h"
#include "TDBComboBox.h"
#include "TDBEdit.h"
#include "TKsFecha.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// A window with two edits on the sample records, so that the focus can leave the one under test.
class DataControls : public ::testing::Test {
protected:
    void SetUp() override
    {
        data.dataSet.Open();
        auto *layout = new QVBoxLayout(&window);
        for (TDBEdit *edit : {nombre, valor, otro})
            layout->addWidget(edit);
        nombre->setObjectName("DBEditNombre");
        nombre->SetDataSource(&data.source);
        nombre->SetDataField("NOMBRE");
        valor->SetDataSource(&data.source);
        valor->SetDataField("VALOR");
        otro->SetDataSource(&data.source);
        otro->SetDataField("COD");
        window.show();
        // Qt gives keyboard focus only inside the active window; without this the hasFocus check
        // in Focus could fail.
        QApplication::setActiveWindow(&window);
    }

    void Focus(QWidget *widget)
    {
        widget->setFocus(Qt::TabFocusReason);
        // A failed ASSERT returns from this helper only, so the calling test goes on with its next
        // line.
        ASSERT_TRUE(widget->hasFocus());
    }

    // Members are destroyed in reverse order: the window deletes its edits while the data they are
    // bound to still exists, and the recorder outlives both.
    MessageRecorder recorder;
    TSampleData data;
    QWidget window;
    TDBEdit *nombre = new TDBEdit(&window);
    TDBEdit *valor = new TDBEdit(&window);
    TDBEdit *otro = new TDBEdit(&window);
};

TEST_F(DataControls, EditShowsTheEditTextWhileFocusedAndTheDisplayTextOtherwise)
{
    // The money field shows its formatted text at rest and the plain editable text while focused,
    // so this box must change twice: on entering and on leaving.
    EXPECT_EQ(valor->text(), data.valor->DisplayText());
    Focus(valor);
    EXPECT_EQ(valor->text(), data.valor->Text());
    EXPECT_NE(data.valor->Text(), data.valor->DisplayText()) << "a currency field shows the money format";
    Focus(otro);
    EXPECT_EQ(valor->text(), data.valor->DisplayText());
    data.dataSet.Next();
    EXPECT_EQ(nombre->text(), "Nombre 2");
}

TEST_F(DataControls, TypingEntersEditStateAndLeavingWritesTheField)
{
    QStringList exits;
    // Reads the field inside the exit event: had the event come before the write, the list would
    // hold "Nombre 1" instead of "ana".
    nombre->OnExit = [&](QObject *sender) {
        EXPECT_EQ(sender, nombre);
        exits << data.nombre->AsString(); // the value is written before the exit event
    };
    Focus(nombre);
    nombre->selectAll();
    EXPECT_EQ(data.dataSet.State(), TDataSetState::dsBrowse) << "focusing alone changes nothing";
    // The whole text is selected, so this key replaces it. A box that reloaded the field on the
    // change to edit state would show "Nombre 1" again and lose the letter.
    QTest::keyClick(nombre, Qt::Key_A);
    EXPECT_EQ(data.dataSet.State(), TDataSetState::dsEdit);
    EXPECT_EQ(nombre->text(), "a") << "the first keystroke is kept while the dataset enters edit state";
    QTest::keyClicks(nombre, "na");
    EXPECT_EQ(data.nombre->AsString(), "Nombre 1") << "not written before the box is left";
    Focus(otro);
    EXPECT_EQ(data.nombre->AsString(), "ana");
    EXPECT_EQ(exits, QStringList{"ana"});
    EXPECT_TRUE(recorder.errors.isEmpty()) << recorder.errors.join('\n').toStdString();
}

TEST_F(DataControls, EnterWritesAndEscapeUndoesTheTyping)
{
    Focus(nombre);
    nombre->selectAll();
    QTest::keyClicks(nombre, "Luis");
    QTest::keyClick(nombre, Qt::Key_Return);
    EXPECT_EQ(data.nombre->AsString(), "Luis");
    EXPECT_TRUE(nombre->hasFocus());
    QTest::keyClicks(nombre, "XX");
    QTest::keyClick(nombre, Qt::Key_Escape);
    // Escape goes back to the value last written by Enter, not to the "Nombre 1" that the record
    // held at first.
    EXPECT_EQ(nombre->text(), "Luis");
    Focus(otro);
    EXPECT_EQ(data.nombre->AsString(), "Luis");
}

TEST_F(DataControls, TextThatDoesNotConvertIsRefusedAndTheFocusStays)
{
    bool exited = false;
    valor->OnExit = [&](QObject *) { exited = true; };
    const QVariant before = data.valor->Value();
    Focus(valor);
    valor->selectAll();
    QTest::keyClicks(valor, "12x");
    // Calls setFocus directly, because the Focus helper asserts that the focus arrives, and here
    // the refused box must keep it.
    otro->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(recorder.errors.size(), 1);
    EXPECT_TRUE(recorder.errors.first().contains("12x")) << recorder.errors.first().toStdString();
    EXPECT_TRUE(valor->hasFocus()) << "the focus stays in the refused box";
    EXPECT_EQ(valor->text(), "12x") << "the typing stays to be corrected";
    EXPECT_EQ(data.valor->Value(), before);
    // A refused exit must not fire OnExit, or a handler would run on a value that was never
    // written.
    EXPECT_FALSE(exited);

    // Empties the recorded errors, so the later isEmpty check speaks only of the corrected text.
    recorder.Clear();
    Focus(valor);
    valor->selectAll();
    // As the clerk types it: with the process's decimal separator.
    QTest::keyClicks(valor, QStringLiteral("7") + FormatSettings::Instance().DecimalSeparator + u'5');
    Focus(otro);
    EXPECT_TRUE(recorder.errors.isEmpty()) << recorder.errors.join('\n').toStdString();
    // With a comma as separator the typed text is "7,5", and the field must still hold 7.5.
    EXPECT_DOUBLE_EQ(data.valor->AsFloat(), 7.5);
    EXPECT_TRUE(exited);
}

TEST_F(DataControls, ReadOnlyAndCalculatedBoxesRefuseEdits)
{
    TDBEdit calculated(&window);
    calculated.SetDataSource(&data.source);
    calculated.SetDataField("doble");
    // A child added after its window is shown stays hidden until shown itself, and a hidden widget
    // cannot take the focus.
    calculated.show();
    nombre->SetReadOnly(true);
    for (TDBEdit *edit : {nombre, &calculated}) {
        const QString before = edit->text();
        Focus(edit);
        QTest::keyClicks(edit, "99");
        EXPECT_EQ(edit->text(), before);
        // The unchanged text is not enough: a refused key must not leave the dataset in edit state
        // either.
        EXPECT_EQ(data.dataSet.State(), TDataSetState::dsBrowse);
    }
    // Here the refusal comes from the dataset, while the box itself was never made read-only.
    data.dataSet.ReadOnly = true;
    otro->SetDataField("NOMBRE"); // reread its settings with the dataset now read-only
    Focus(otro);
    QTest::keyClicks(otro, "z");
    EXPECT_EQ(data.dataSet.State(), TDataSetState::dsBrowse);
    EXPECT_TRUE(recorder.errors.isEmpty());
}

TEST_F(DataControls, TypingIntoAnEmptyDatasetInserts)
{
    data.dataSet.Close();
    // The rows are emptied while the dataset is closed, so that the next Open finds no record.
    data.dataSet.packet.rows.clear();
    data.dataSet.Open();
    Focus(nombre);
    QTest::keyClicks(nombre, "Nuevo");
    // There is no current record to edit, so the first key has to start a new one.
    EXPECT_EQ(data.dataSet.State(), TDataSetState::dsInsert);
    Focus(otro);
    EXPECT_EQ(data.nombre->AsString(), "Nuevo");
}

TEST_F(DataControls, ShadingAndLengthLimit)
{
    nombre->SetShaded(true);
    EXPECT_EQ(nombre->Color(), QColor(191, 205, 219));
    EXPECT_EQ(nombre->maxLength(), 20) << "from the field's size";
    // Zero lifts the limit altogether instead of going back to the field's 20; 32767 is
    // QLineEdit's own default.
    nombre->SetMaxLength(0);
    EXPECT_EQ(nombre->maxLength(), 32767) << "no limit";
    nombre->SetMaxLength(5);
    EXPECT_EQ(nombre->maxLength(), 5);
}

TEST_F(DataControls, NavigatorPostWritesTheBoxBeingTypedInto)
{
    Focus(nombre);
    nombre->selectAll();
    QTest::keyClicks(nombre, "Pendiente");
    // The focus never leaves the box, so Post itself has to fetch the pending text; otherwise the
    // old name would be sent.
    data.dataSet.Post(); // as a button that takes no focus would
    ASSERT_EQ(data.dataSet.applied.size(), 1);
    EXPECT_EQ(data.nombre->AsString(), "Pendiente");

    // A pending text the field refuses stops the post, and nothing is sent.
    Focus(valor);
    valor->selectAll();
    QTest::keyClicks(valor, "mucho");
    EXPECT_THROW(data.dataSet.Post(), EConvertError);
    // The failed post keeps the edit state and the typed text, so the entry can be corrected. The
    // count of 1 below is still the first post.
    EXPECT_EQ(data.dataSet.State(), TDataSetState::dsEdit);
    EXPECT_EQ(data.dataSet.applied.size(), 1);
    EXPECT_EQ(valor->text(), "mucho");
}

// ----- combo box ------------------------------------------------------------------------------

class DataCombo : public ::testing::Test {
protected:
    void SetUp() override
    {
        data.dataSet.Open();
        combo.addItems(TSampleData::TypeLabels());
        combo.SetDataSource(&data.source);
        combo.SetDataField("TIPO");
        // Counts the change events, which tells a pick that was written from one that was stopped
        // or refused.
        combo.OnChange = [this](QObject *) { ++changes; };
        combo.show();
        QApplication::setActiveWindow(&combo);
        combo.setFocus();
    }

    MessageRecorder recorder;
    TSampleData data;
    TDBComboBox combo;
    int changes = 0;
};

TEST_F(DataCombo, ShowsTheItemOfTheFieldText)
{
    // Row 1 holds "B", row 2 "J", row 3 "C".
    EXPECT_EQ(combo.currentIndex(), 1);
    data.dataSet.Next();
    EXPECT_EQ(combo.currentIndex(), 2);
    data.dataSet.Edit();
    data.tipo->SetAsString("Z");
    // The index must drop to -1; keeping 2 would show the item for "J" while the field holds "Z".
    EXPECT_EQ(combo.currentIndex(), -1) << "no item for that text";
}

TEST_F(DataCombo, KeysZeroedByTheHandlerChangeNothing)
{
    QString seen;
    combo.OnKeyPress = [&](QObject *sender, QChar &key) {
        EXPECT_EQ(sender, &combo);
        seen += key;
        // A zeroed key counts as consumed, so the combo box must not use it for its search by
        // letter.
        key = QChar(0);
    };
    QTest::keyClicks(&combo, "Jornada");
    EXPECT_EQ(seen, "Jornada");
    EXPECT_EQ(combo.currentIndex(), 1);
    EXPECT_EQ(data.tipo->AsString(), "B");
    EXPECT_EQ(data.dataSet.State(), TDataSetState::dsBrowse);
    combo.showPopup();
    // The open list is a separate widget with a keyboard search of its own, so the handler has to
    // cover keys sent there as well.
    QTest::keyClicks(combo.view(), "Comisariato");
    combo.hidePopup();
    EXPECT_EQ(data.tipo->AsString(), "B");
    EXPECT_EQ(changes, 0);

    // Without the handler the same letters pick an item: the handler is what stops them.
    combo.OnKeyPress = nullptr;
    QTest::keyClicks(&combo, "J");
    EXPECT_EQ(data.tipo->AsString(), "J");
}

TEST_F(DataCombo, PickingAnItemWithTheMouseWritesItsTextThroughTheField)
{
    // The handler blocks all keys here, which shows that a mouse pick does not depend on it.
    combo.OnKeyPress = [](QObject *, QChar &key) { key = QChar(0); };
    combo.showPopup();
    QAbstractItemView *view = combo.view();
    // Row 2 is the item for "J". Its rectangle is in viewport coordinates, so the click goes to
    // the viewport and not to the view.
    const QRect item = view->visualRect(view->model()->index(2, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, item.center());
    EXPECT_EQ(data.dataSet.State(), TDataSetState::dsEdit);
    EXPECT_EQ(data.tipo->AsString(), "J") << "the item's text went through the field's conversion";
    EXPECT_EQ(combo.currentIndex(), 2);
    EXPECT_EQ(changes, 1);
}

TEST_F(DataCombo, RefusedPickShowsTheStoredValueAgain)
{
    // The exception must end up in the recorded errors instead of escaping from the signal, and
    // the field must keep "B".
    data.tipo->OnValidate = [](TField *) { throw EDatabaseError("Tipo no permitido"); };
    // Stands for the user picking the first item, without opening the list.
    emit combo.activated(0);
    EXPECT_EQ(recorder.errors, QStringList{"Tipo no permitido"});
    EXPECT_EQ(data.tipo->AsString(), "B");
    EXPECT_EQ(combo.currentIndex(), 1);
    EXPECT_EQ(changes, 0);
}

// ----- date button ----------------------------------------------------------------------------

TEST(DateButton, CalendarWritesTheChosenDay)
{
    MessageRecorder recorder;
    TSampleData data;
    data.dataSet.Open();
    QWidget window;
    TKsFecha fecha(&window);
    fecha.SetDataSource(&data.source);
    fecha.SetDatField("FECHA");
    window.show();
    EXPECT_EQ(fecha.toolTip(), "Fecha");
    EXPECT_TRUE(fecha.autoRaise());
    EXPECT_TRUE(fecha.isEnabled());

    QTest::mouseClick(&fecha, Qt::LeftButton);
    QCalendarWidget *calendar = fecha.Calendar();
    ASSERT_NE(calendar, nullptr);
    EXPECT_TRUE(calendar->isVisible());
    EXPECT_EQ(calendar->selectedDate(), data.fecha->AsDateTime().date()) << "opens on the field's date";
    // Stands for a click on that day. The field then holds it at midnight, as checked below.
    emit calendar->clicked(QDate(2025, 3, 15));
    EXPECT_EQ(data.dataSet.State(), TDataSetState::dsEdit);
    EXPECT_EQ(data.fecha->AsDateTime(), QDateTime(QDate(2025, 3, 15), QTime(0, 0)));
    // Asks for the calendar again instead of using the earlier pointer, because closing may delete
    // the widget or just hide it; both are accepted.
    EXPECT_TRUE(fecha.Calendar() == nullptr || !fecha.Calendar()->isVisible());
    EXPECT_TRUE(recorder.errors.isEmpty());

    // Leaves the edit state that the chosen day started before the dataset is closed.
    data.dataSet.Cancel();
    data.dataSet.Close();
    EXPECT_FALSE(fecha.isEnabled()) << "nothing to write into while the dataset is closed";
}

} // namespace
