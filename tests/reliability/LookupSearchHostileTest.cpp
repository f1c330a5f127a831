// Hostile input in the lookup dialog's incremental search and value search, typed into the real
// dialog over the employee selection's statement. The search runs over the rows the dialog holds:
// the only reactions allowed are a silent restore of the last good text when a text is no value
// of the chosen column, and a move of the current row to the first row that begins with the text
// (strings, any case) or equals it (other kinds). No message, no error, no table changed.

#include "ClerkRun.h"
#include "DLLUFORM.h"
#include "FormatSettings.h"
#include "InjectionCorpus.h"
#include "KNmDlictDmr.h"
#include "SClientDataSet.h"
#include "SDCOMConnection.h"
#include "TField.h"
#include "TKPField.h"
#include "TKsCmbCodigo.h"
#include "TestDatabases.h"
#include "TestSupport.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

const QStringList kTables = {"NM_DLICT", "BI_EMPLE", "NM_CONTR", "GN_USUAR", "gn_empre", "GN_NOTAS"};

// Short texts of printable ASCII are typed key by key (Tab, Return and Escape would move the focus
// or end the dialog, and key clicks carry Latin-1 only); the others are pasted.
bool Typeable(const QString &text)
{
    if (text.size() > 80)
        return false;
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() >= 0x7f)
            return false;
    return true;
}

class LookupSearchHostileTest : public ::testing::TestWithParam<TTestBackend> {
protected:
    void SetUp() override
    {
        database = std::make_unique<TestDemoDatabase>(GetParam());
        ASSERT_TRUE(database->IsReady());
        for (const QString &table : kTables)
            digests << ClerkRun::TableDigest(database->LocalSession(), table);
        recorder = std::make_unique<MessageRecorder>();
        FormatSettings::LoadFromSystemLocale();
        connection = new SDCOMConnection();
        connection->ServerName = KNmDlictDmr::ServerName;
        connection->SetSession(database->Session());
        SDCOMConnection::RegisterDatabaseName(QStringLiteral("DBBrovan"), connection);
        Captura = new TCaptura();
        field.DataBaseName = QStringLiteral("DBBrovan");
        field.Tag = 0; // the rows open with the dialog
        field.SQL() = {QStringLiteral("SELECT BE.COD_EMPL, BE.NOM_EMPL, BE.APE_EMPL, BE.COD_INTE, CN.NRO_CONT"),
                       QStringLiteral("FROM BI_EMPLE BE, NM_CONTR CN"),
                       QStringLiteral("WHERE BE.COD_EMPR = CN.COD_EMPR"),
                       QStringLiteral("  AND BE.COD_EMPL = CN.COD_EMPL"),
                       QStringLiteral("  AND BE.COD_EMPR = 1"),
                       QStringLiteral("  AND CN.IND_ACTI IN ('R','A','I')")};
        field.Variables = {QStringLiteral("COD_EMPL")};
    }
    void TearDown() override
    {
        delete Captura;
        Captura = nullptr;
        gSlTitulos = nullptr;
        SDCOMConnection::UnregisterDatabaseName(QStringLiteral("DBBrovan"), connection);
        delete connection;
        connection = nullptr;
        recorder.reset();
        FormatSettings::LoadFromSystemLocale();
        if (database && database->IsReady()) {
            QStringList after;
            for (const QString &table : kTables)
                after << ClerkRun::TableDigest(database->LocalSession(), table);
            EXPECT_EQ(after, digests) << "a table changed";
        }
    }

    // One lookup with `body` inside its modal loop. Every way out closes the dialog: the body's
    // end, and a safety timer should the body never return to the loop's control.
    void Lookup(const std::function<void(TCaptura *)> &body)
    {
        bool ran = false;
        modal.On<TCaptura>([&](TCaptura *dialog) {
            ran = true;
            body(dialog);
            if (dialog->isVisible())
                dialog->reject();
        });
        QTimer safety;
        safety.setSingleShot(true);
        QObject::connect(&safety, &QTimer::timeout, Captura, [] {
            if (Captura->isVisible()) {
                ADD_FAILURE() << "the lookup dialog was still open: cancelled";
                Captura->reject();
            }
        });
        safety.start(5000);
        MostrarCapturaCampo(&field);
        safety.stop();
        modal.Off<TCaptura>();
        EXPECT_TRUE(ran);
        EXPECT_FALSE(Captura->isVisible());
    }

    // The rows the dialog holds, by column, read once.
    void Snapshot(TCaptura *d)
    {
        columns.clear();
        rows.clear();
        for (TField *f : d->CdsTmp->Fields())
            columns.append({f->FieldName(), f->DataType() == TFieldType::String});
        for (d->CdsTmp->First(); !d->CdsTmp->Eof(); d->CdsTmp->Next()) {
            QVariantList row;
            for (TField *f : d->CdsTmp->Fields())
                row << f->Value();
            rows << row;
        }
    }

    // The 1-based row a search for `text` in `column` lands on, or `current` when none matches.
    int Expected(int column, const QString &text, int current) const
    {
        if (text.isEmpty())
            return current;
        bool number = false;
        const double wanted = text.toDouble(&number);
        for (int r = 0; r < rows.size(); ++r) {
            const QVariant &value = rows[r][column];
            if (value.isNull())
                continue;
            const bool match = columns[column].text ? value.toString().startsWith(text, Qt::CaseInsensitive)
                                                    : number && value.toDouble() == wanted;
            if (match)
                return r + 1;
        }
        return current;
    }

    // After one search: nothing shown, the row where a search lands, and either the text searched
    // or the silent restore of the last good one (with the value box emptied).
    void Check(TCaptura *d, int column, const QString &how, const QString &text, int before, const QString &restored)
    {
        const QString shown = d->edtBusqueda->text();
        const std::string where =
            (columns[column].name + u' ' + how + QStringLiteral(" [") + text.left(40) + u']').toStdString();
        EXPECT_TRUE(recorder->errors.isEmpty()) << where << ": " << recorder->errors.join(u'|').toStdString();
        EXPECT_TRUE(recorder->messages.isEmpty()) << where << ": " << recorder->messages.join(u'|').toStdString();
        recorder->Clear();
        EXPECT_EQ(d->CdsTmp->RecNo(), Expected(column, shown, before))
            << where << " box: " << shown.left(40).toStdString();
        if (columns[column].text) {
            EXPECT_TRUE(text.startsWith(shown)) << where; // a line edit keeps at most 32767 characters
        } else if (shown != text) {
            EXPECT_EQ(shown, restored) << where;
            EXPECT_TRUE(d->edtValor->text().isEmpty()) << where;
        }
        EXPECT_TRUE(d->isVisible()) << where;
    }

    std::unique_ptr<TestDemoDatabase> database;
    std::unique_ptr<MessageRecorder> recorder;
    ModalDriver modal;
    SDCOMConnection *connection = nullptr;
    TKPField field;
    QStringList digests;
    struct Column {
        QString name;
        bool text;
    };
    QList<Column> columns;
    QList<QVariantList> rows;
};

TEST_P(LookupSearchHostileTest, IncrementalAndValueSearch)
{
    int tried = 0;
    int moved = 0;
    int restored = 0;
    for (const QString &text : InjectionCorpus()) {
        Lookup([&](TCaptura *d) {
            Snapshot(d);
            ASSERT_GT(rows.size(), 1);
            for (int column = 0; column < columns.size(); ++column) {
                d->CmbCampos->SetItemIndex(column);
                ASSERT_EQ(d->CmbCampos->CodigoActual(), columns[column].name);

                // Incremental search: key by key, each keystroke checked.
                d->edtBusqueda->clear();
                d->edtValor->clear();
                d->CdsTmp->Last();
                d->edtBusqueda->setFocus();
                if (Typeable(text)) {
                    for (QChar c : text) {
                        const QString good = d->edtBusqueda->text();
                        const int before = d->CdsTmp->RecNo();
                        QTest::keyClicks(d->edtBusqueda, QString(c));
                        restored += d->edtBusqueda->text() == good;
                        Check(d, column, QStringLiteral("typed"), good + c, before, good);
                    }
                } else {
                    const QString good = gStUltimaBusqueda;
                    const int before = d->CdsTmp->RecNo();
                    d->edtBusqueda->setText(text);
                    Check(d, column, QStringLiteral("pasted"), text, before, good);
                }
                moved += d->CdsTmp->RecNo() != rows.size();
                ++tried;

                // Value search: the text into the value box, then the search button.
                d->edtBusqueda->clear();
                d->CdsTmp->Last();
                d->edtValor->setText(text);
                const int before = d->CdsTmp->RecNo();
                QTest::mouseClick(d->SpeedButton1, Qt::LeftButton);
                if (!columns[column].text && d->edtBusqueda->text().isEmpty() && !text.isEmpty())
                    ++restored;
                Check(d, column, QStringLiteral("value"), d->edtValor->text().isEmpty() ? text : d->edtValor->text(),
                      before, QString());
                ++tried;
            }
            d->BitBtn2->click();
        });
    }
    std::cout << "[hostile] lookup search: " << tried << " searches, " << moved << " incremental ones found a row, "
              << restored << " keystrokes or values silently restored" << std::endl;
}

BROVAN_INSTANTIATE_PER_BACKEND(LookupSearchHostileTest);

} // namespace
