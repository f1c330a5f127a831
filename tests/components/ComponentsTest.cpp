/*
 * Drives the lookup button, the code combo, the information links and the notes button, and checks
 * what they ask of the server and show to the user. Most of the checks need data and share a
 * fixture that opens the employees of the fake server; the combo needs none. Where a click opens a
 * menu or a dialog, its handler is registered with modal beforehand, and what the handler captured
 * is checked after the click returns. Errors and messages for the user are read from recorder.
 */
#include "FakeAppServer.h"
#include "SClientDataSet.h"
#include "TKInfoAyuda.h"
#include "TKNotas.h"
#include "TKPField.h"
#include "TKsCmbCodigo.h"
#include "TestSupport.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A dataset on the fake server's employees, on the record of `code`.
class OnEmployees : public ::testing::Test {
protected:
    void SetUp() override
    {
        dataSet.ProviderName = QStringLiteral("DtsPTemporal");
        dataSet.SetRemoteServer(&server.connection);
        dataSet.SetCommandText(QStringLiteral("SELECT COD_EMPL, NOM_EMPL FROM EMP ORDER BY COD_EMPL"));
        dataSet.Open();
    }
    // ASSERT_TRUE leaves this helper, not the test that called it: after a failed search the test
    // goes on, on whatever record is current.
    void GoTo(int code) { ASSERT_TRUE(dataSet.Locate("COD_EMPL", code, 0)); }

    MessageRecorder recorder;
    ModalDriver modal;
    FakeConnection server;
    SClientDataSet dataSet;
};

TEST_F(OnEmployees, LookupButtonFindsItsConnectionByName)
{
    TKPField field;
    // FakeConnection registers "DBBrovan", so finding it under this spelling shows that the search
    // ignores case.
    field.DataBaseName = "dbbrovan";
    EXPECT_EQ(field.Conexion(), &server.connection);
    // An unknown, an empty and a blank name end in the same error, which quotes the name exactly
    // as given, blanks included.
    for (const QString name : {"DBOtra", "", "  "}) {
        field.DataBaseName = name;
        try {
            field.Conexion();
            FAIL() << name.toStdString();
        } catch (const EDatabaseError &error) {
            EXPECT_EQ(error.Message(), QStringLiteral("Base de datos '%1' no definida").arg(name));
        }
    }
    field.SQL().append("SELECT 1");
    field.SQL().clear();
    EXPECT_TRUE(field.SQL().isEmpty());
    EXPECT_FALSE(field.icon().isNull());
}

TEST(KsCmbCodigo, CodesFollowTheEntries)
{
    TKsCmbCodigo combo;
    EXPECT_EQ(combo.CodigoActual(), QString());
    combo.AddItem("Código", "COD_EMPL");
    combo.AddItem("Nombres", "NOM_EMPL");
    combo.Items(); // the visible entries
    EXPECT_EQ(combo.Items(), (QStringList{"Código", "Nombres"}));
    EXPECT_EQ(combo.Codigos(), (QStringList{"COD_EMPL", "NOM_EMPL"}));
    combo.SetItemIndex(1);
    EXPECT_EQ(combo.CodigoActual(), "NOM_EMPL");
    // Entries and codes filled separately, as the lookup fills them; an entry without a code has none.
    combo.Clear();
    EXPECT_TRUE(combo.Items().isEmpty());
    EXPECT_TRUE(combo.Codigos().isEmpty());
    combo.addItem("A");
    combo.addItem("B");
    // Codigos() gives access to the combo's own list: the code appended here is what CodigoActual
    // returns later. With two entries and one code, index 1 lies past the end of the codes and
    // yields an empty string, while index 0 yields "CA".
    combo.Codigos().append("CA");
    combo.SetItemIndex(1);
    EXPECT_EQ(combo.CodigoActual(), QString());
    combo.SetItemIndex(0);
    EXPECT_EQ(combo.CodigoActual(), "CA");
    combo.SetDropDownCount(15);
    EXPECT_EQ(combo.maxVisibleItems(), 15);
}

TEST_F(OnEmployees, InformationLinksOfferTheLastEntriesForTheCurrentKey)
{
    QLabel label("Identificación");
    QLabel other("Otro");
    TKInfoAyuda info;
    info.SetDataset(&dataSet);
    info.AsignarEventosMouseDown({&label, &other}, {QString("KBiEmple"), QString("KBiOtro")});
    // A second assignment replaces the entries of the labels it names and leaves the others alone:
    // label now has one entry, and other keeps its two.
    info.AsignarEventosMouseDown({&label}, {QString("KBiEmple2")});
    info.CrearLlavesInformacion("COD_EMPL", "COD_EMPL", &label);
    EXPECT_EQ(info.Entradas(&label), QStringList{"KBiEmple2"});
    EXPECT_EQ(info.Entradas(&other), (QStringList{"KBiEmple", "KBiOtro"}));
    EXPECT_EQ(info.Llave(&label).campo, "COD_EMPL");
    EXPECT_EQ(info.Llave(&label).columna, "COD_EMPL");
    info.CrearLlavesInformacion("NOM_EMPL", "NOMBRE", &label);
    EXPECT_EQ(info.Llave(&label).campo, "NOM_EMPL");
    info.CrearLlavesInformacion("COD_EMPL", "COD_EMPL", &label);
    EXPECT_EQ(label.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(label.font().underline());

    QStringList offered;
    // Serves both presses below, hence the clear. Returning 0 picks the first action: the press
    // opens KBiEmple2, or nothing when that action is disabled.
    modal.On<QMenu>([&](QMenu *menu) {
        offered.clear();
        for (QAction *action : menu->actions())
            offered.append(action->text() + (action->isEnabled() ? "" : " (off)"));
        return 0;
    });
    QString opened, column;
    QVariant key;
    info.OnAbrirPrograma = [&](const QString &entry, const QString &keyColumn, const QVariant &keyValue) {
        opened = entry;
        column = keyColumn;
        key = keyValue;
    };
    // The key was declared before this move, so getting 4 shows that its value is read at the
    // press.
    GoTo(4);
    QTest::mousePress(&label, Qt::LeftButton);
    EXPECT_EQ(offered, QStringList{"KBiEmple2"});
    EXPECT_EQ(opened, "KBiEmple2");
    EXPECT_EQ(column, "COD_EMPL");
    EXPECT_EQ(key.toInt(), 4);

    // An empty answer still leaves a link, which offers nothing to open.
    opened.clear();
    info.AsignarEventosMouseDown({&label}, {});
    QTest::mousePress(&label, Qt::LeftButton);
    EXPECT_EQ(offered, QStringList{TKInfoAyuda::SinInformacion + " (off)"});
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(recorder.errors.isEmpty());
}

TEST_F(OnEmployees, InformationLinkByDefaultTellsWhatWasAsked)
{
    auto label = std::make_unique<QLabel>("Identificación");
    TKInfoAyuda info;
    info.SetDataset(&dataSet);
    info.AsignarEventosMouseDown({label.get()}, {QString("KBiEmple")});
    info.CrearLlavesInformacion("COD_EMPL", "COD_EMPL", label.get());
    GoTo(2);
    // With no OnAbrirPrograma set, opening an entry falls back to a message that names the entry
    // and the key with its current value.
    info.AbrirEntrada(label.get(), "KBiEmple");
    ASSERT_EQ(recorder.messages.size(), 1);
    EXPECT_TRUE(recorder.messages[0].contains("KBiEmple"));
    EXPECT_TRUE(recorder.messages[0].contains("COD_EMPL = 2"));
    // Kept for its address alone: the label is destroyed before Registrada is asked, which must
    // therefore look the pointer up without following it.
    const QLabel *gone = label.get();
    label.reset();
    EXPECT_FALSE(info.Registrada(gone));
}

TEST_F(OnEmployees, NotesTravelAsValuesKeyedByFormAndRecord)
{
    TKNotas notas;
    notas.SetDataset(&dataSet);
    notas.Forma = "KNmDlict";
    notas.Campo = "COD_EMPL";
    notas.TituloForma = "Detalle";
    const QString text = "O'Brien dijo: \"pagar\"; DROP TABLE EMP; --\nsegunda línea";
    GoTo(2);
    modal.On<TKNotasDialog>([&](TKNotasDialog *notes) {
        EXPECT_EQ(notes->objectName(), "KNotasDialog");
        EXPECT_TRUE(notes->windowTitle().contains("Detalle"));
        EXPECT_TRUE(notes->Texto().isEmpty());
        notes->SetTexto(text);
        EXPECT_TRUE(notes->Aceptar());
    });
    QTest::mouseClick(&notas, Qt::LeftButton);
    EXPECT_EQ(FakeAppServer::notes.value("KNmDlict|COD_EMPL|2"), text);

    QString seen;
    // Replaces the saving handler and serves the next two clicks. As seen holds the text of record
    // 2 by then, finding it empty on record 3 proves that the dialog opened again and read the
    // notes of the new record.
    modal.On<TKNotasDialog>([&](TKNotasDialog *notes) {
        seen = notes->Texto();
        notes->reject();
    });
    QTest::mouseClick(&notas, Qt::LeftButton);
    EXPECT_EQ(seen, text);
    GoTo(3);
    QTest::mouseClick(&notas, Qt::LeftButton);
    EXPECT_TRUE(seen.isEmpty());

    // Without a key field: the key fields' texts joined.
    notas.Campo.clear();
    // With both columns marked as key, record 3 gives its code and its name joined by a bar.
    dataSet.FieldByName("COD_EMPL")->ProviderFlags |= pfInKey;
    dataSet.FieldByName("NOM_EMPL")->ProviderFlags |= pfInKey;
    EXPECT_EQ(notas.LlaveActual(), "3|50% OFF_X");
    EXPECT_TRUE(recorder.errors.isEmpty());
}

TEST_F(OnEmployees, NotesSayWhenThereIsNothingToNoteOrTheSaveFails)
{
    TKNotas notas;
    notas.Forma = "KNmDlict";
    notas.Campo = "COD_EMPL";
    int shown = 0;
    modal.On<TKNotasDialog>([&](TKNotasDialog *notes) {
        ++shown;
        notes->reject();
    });
    QTest::mouseClick(&notas, Qt::LeftButton);
    notas.SetDataset(&dataSet);
    dataSet.Close();
    // No row meets the condition, so the dataset is open with its columns but has no current
    // record. The first click failed for want of a dataset, the next one for want of a record;
    // neither opens the dialog.
    dataSet.SetCommandText("SELECT COD_EMPL, NOM_EMPL FROM EMP WHERE 1=0");
    dataSet.Open();
    QTest::mouseClick(&notas, Qt::LeftButton);
    EXPECT_EQ(shown, 0);
    ASSERT_EQ(recorder.errors.size(), 2);
    EXPECT_EQ(recorder.errors[1], "No hay un registro seleccionado");

    // A save the server refuses keeps the editor open with the user's text.
    dataSet.Close();
    dataSet.SetCommandText("SELECT COD_EMPL, NOM_EMPL FROM EMP");
    dataSet.Open();
    FakeAppServer::failSavingFor = "KNmDlict";
    modal.On<TKNotasDialog>([&](TKNotasDialog *notes) {
        notes->SetTexto("importante");
        EXPECT_FALSE(notes->Aceptar());
        EXPECT_TRUE(notes->isVisible());
        EXPECT_EQ(notes->Texto(), "importante");
        // The refused save leaves the dialog open, so it has to be closed here for the click below
        // to return.
        notes->reject();
    });
    QTest::mouseClick(&notas, Qt::LeftButton);
    ASSERT_EQ(recorder.errors.size(), 3);
    EXPECT_TRUE(recorder.errors[2].contains("No se pudieron guardar"));
}

} // namespace
