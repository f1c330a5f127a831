/*
 * Checks a dataset from opening to posting over a store held in memory. A test fills the packet,
 * opening reads it into the fields, Insert or Edit starts a change, and Post runs the handlers and
 * checks before it hands a delta to the store, where applyHook can refuse it; accepted deltas are
 * then found in applied. Most tests share a fixture with persistent fields, which have to be
 * created before the open. The later tests build their own sets to cover dynamic fields, stored
 * values, the signals sent to controls and the parsing of parameters.
 */
#include "MemoryDataSet.h"

#include "Exceptions.h"
#include "TDataSet.h"
#include "TField.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A small record: a key, a required date, a 16-bit count, a note and a calculated name.
class DataSetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fields attach themselves to ds, and the raw pointers kept here are only shortcuts to
        // them; the fixture does not delete them.
        code = new TIntegerField(&ds, QStringLiteral("COD"));
        code->ProviderFlags = pfInUpdate | pfInWhere | pfInKey;
        date = new TDateTimeField(&ds, QStringLiteral("FEC"));
        // With this flag each insertion that is meant to reach the store has to give FEC a value
        // first.
        date->Required = true;
        date->DisplayLabel = QStringLiteral("Fecha");
        count = new TSmallintField(&ds, QStringLiteral("CANT"));
        note = new TStringField(&ds, QStringLiteral("NOTA"), 10);
        // A calculated field has no column in the packet; its value comes from the handler below.
        // Its name is in small letters while the handler asks for NOMBRE, which works because
        // names are compared without case.
        name = new TStringField(&ds, QStringLiteral("nombre"), 30, TFieldKind::fkCalculated);
        ds.packet.columns = {{QStringLiteral("COD"), TFieldType::Integer},
                             {QStringLiteral("FEC"), TFieldType::DateTime},
                             {QStringLiteral("CANT"), TFieldType::Smallint},
                             {QStringLiteral("NOTA"), TFieldType::String, 10}};
        // Record 2, for example, holds 2, the second of January 2024, 20 and "nota 2". Many
        // expected values below follow from this pattern.
        for (int i = 1; i <= 3; ++i)
            ds.packet.rows.append(
                {i, QDateTime(QDate(2024, 1, i), QTime(0, 0)), i * 10, QStringLiteral("nota %1").arg(i)});
        // Counts its runs so that a test can tell a stored result from a new calculation. On a
        // record whose key is still null it writes nothing, and the name stays null.
        ds.OnCalcFields = [this](TDataSet *set) {
            ++calcCount;
            const TField *key = set->FieldByName(QStringLiteral("COD"));
            if (!key->IsNull())
                set->FieldByName(QStringLiteral("NOMBRE"))
                    ->SetAsString(QStringLiteral("Empleado %1").arg(key->AsInteger()));
        };
    }

    // Makes each listed event append its name to events. It assigns the handlers, so a handler set
    // earlier for one of them is lost; OnCalcFields is not touched.
    void Log(TDataSet &set)
    {
        auto add = [this](const char *name) {
            return [this, name](TDataSet *) { events << QString::fromLatin1(name); };
        };
        set.BeforeInsert = add("BeforeInsert");
        set.AfterInsert = add("AfterInsert");
        set.OnNewRecord = add("OnNewRecord");
        set.BeforeScroll = add("BeforeScroll");
        set.AfterScroll = add("AfterScroll");
        set.BeforePost = add("BeforePost");
        set.AfterPost = add("AfterPost");
        set.BeforeCancel = add("BeforeCancel");
        set.AfterCancel = add("AfterCancel");
        set.BeforeEdit = add("BeforeEdit");
        set.AfterEdit = add("AfterEdit");
        set.AfterOpen = add("AfterOpen");
        set.BeforeOpen = add("BeforeOpen");
    }

    TMemoryDataSet ds;
    TIntegerField *code = nullptr;
    TDateTimeField *date = nullptr;
    TSmallintField *count = nullptr;
    TStringField *note = nullptr;
    TStringField *name = nullptr;
    QStringList events;
    int calcCount = 0;
};

TEST_F(DataSetTest, EventOrderOfOpenInsertPostAndCancel)
{
    Log(ds);
    ds.Open();
    EXPECT_EQ(events, QStringList({"BeforeOpen", "AfterOpen", "AfterScroll"}));

    events.clear();
    ds.Insert();
    EXPECT_EQ(events, QStringList({"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll"}));
    EXPECT_EQ(ds.State(), TDataSetState::dsInsert);

    events.clear();
    code->SetAsInteger(9);
    // FEC is required, so without this date the post would be refused after BeforePost.
    date->SetAsDateTime(QDateTime(QDate(2024, 5, 1), QTime(0, 0)));
    ds.Post();
    EXPECT_EQ(events, QStringList({"BeforePost", "AfterPost"}));
    EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
    ASSERT_EQ(ds.applied.size(), 1);
    EXPECT_EQ(ds.applied[0].kind, TDelta::Kind::Insert);
    EXPECT_EQ(ds.RecordCount(), 4);

    events.clear();
    ds.Insert();
    // Drops the events of the insertion, so that the list below holds those of the cancel only.
    events.clear();
    ds.Cancel();
    // Cancelling an insertion goes back to another record, hence the AfterScroll, which a post
    // does not raise.
    EXPECT_EQ(events, QStringList({"BeforeCancel", "AfterCancel", "AfterScroll"}));
    EXPECT_EQ(ds.RecordCount(), 4);

    events.clear();
    ds.Edit();
    note->SetAsString(QStringLiteral("cambiada"));
    ds.Post();
    EXPECT_EQ(events, QStringList({"BeforeEdit", "AfterEdit", "BeforePost", "AfterPost"}));
    ASSERT_EQ(ds.applied.size(), 2);
    const TDelta &modify = ds.applied[1];
    EXPECT_EQ(modify.kind, TDelta::Kind::Modify);
    // NOTA has to be marked as changed, and any other item of the delta has to be unmarked.
    for (const TDeltaItem &item : modify.items)
        EXPECT_EQ(item.changed, item.name == QLatin1String("NOTA")) << item.name.toStdString();
}

TEST_F(DataSetTest, ModifiedIsFalseAfterTheNewRecordDefaults)
{
    // The value given here stays in the record, as the 0 read below shows, but it does not count
    // as a change made by the user.
    ds.OnNewRecord = [this](TDataSet *) { count->SetAsInteger(0); };
    ds.Open();
    ds.Insert();
    EXPECT_FALSE(ds.Modified());
    EXPECT_EQ(count->AsInteger(), 0);
    ds.First(); // an untouched new record is dropped, not posted
    EXPECT_TRUE(ds.applied.isEmpty());
    EXPECT_EQ(ds.RecordCount(), 3);
}

TEST_F(DataSetTest, AnErrorInTheNewRecordHandlerAbandonsTheInsertion)
{
    ds.Open();
    // Moves to the second record first, so that the check at the end proves a return to the record
    // left and not just to the first one.
    ds.Next();
    ds.OnNewRecord = [](TDataSet *) { throw EDatabaseError(QStringLiteral("sin servidor")); };
    EXPECT_THROW(ds.Insert(), EDatabaseError);
    EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(ds.RecordCount(), 3);
    EXPECT_EQ(code->AsInteger(), 2);
}

TEST_F(DataSetTest, RequiredFieldIsRefusedAfterBeforePostByItsDisplayLabel)
{
    ds.Open();
    bool beforePostRan = false;
    ds.BeforePost = [&](TDataSet *) { beforePostRan = true; };
    QString seenByPostError;
    // The handler leaves the action as it is, so the error goes on to the caller after the handler
    // has seen it.
    ds.OnPostError = [&](TDataSet *, EDatabaseError &error, TDataAction &) { seenByPostError = error.Message(); };
    ds.Insert();
    // FEC is left null on purpose of the refusal, while these two values are there to show that a
    // refused post loses nothing that was entered.
    code->SetAsInteger(7);
    note->SetAsString(QStringLiteral("valores"));
    try {
        ds.Post();
        // FAIL returns from the test and does not throw, so the catch below sees only errors of
        // the dataset.
        FAIL() << "post accepted a null required field";
    } catch (const EDatabaseError &error) {
        EXPECT_EQ(error.Message(), QStringLiteral("El campo 'Fecha' debe tener un valor"));
    }
    EXPECT_TRUE(beforePostRan);
    EXPECT_EQ(seenByPostError, QStringLiteral("El campo 'Fecha' debe tener un valor"));
    EXPECT_EQ(ds.State(), TDataSetState::dsInsert);
    EXPECT_EQ(code->AsInteger(), 7);
    EXPECT_EQ(note->AsString(), QStringLiteral("valores"));
    EXPECT_TRUE(ds.applied.isEmpty());
}

TEST_F(DataSetTest, AStoreThatRefusesThePostKeepsTheRecordAndItsValues)
{
    ds.Open();
    // The hook plays a store that refuses the delta, after the dataset's own checks have passed.
    ds.applyHook = [](const TDelta &) { throw EDatabaseError(QStringLiteral("Key violation. Duplicate key")); };
    ds.Edit();
    note->SetAsString(QStringLiteral("nueva"));
    EXPECT_THROW(ds.Post(), EDatabaseError);
    EXPECT_EQ(ds.State(), TDataSetState::dsEdit);
    EXPECT_EQ(note->AsString(), QStringLiteral("nueva"));
    ds.Cancel();
    // Cancel brings back the value read at the open, "nota 1" of the first record, even after a
    // failed post.
    EXPECT_EQ(note->AsString(), QStringLiteral("nota 1"));
}

// A refused post leaves the record modified: the next move posts it again (and is refused again)
// rather than dropping the edit without a word.
TEST_F(DataSetTest, ARefusedPostKeepsTheEditForTheNextMove)
{
    ds.Open();
    ds.applyHook = [](const TDelta &) { throw EDatabaseError(QStringLiteral("Record changed by another user")); };
    for (const bool insert : {false, true}) {
        SCOPED_TRACE(insert ? "insert" : "edit");
        if (insert) {
            ds.Insert();
            code->SetAsInteger(9);
            // The required date is filled in so that the refusal comes from the store and not from
            // the check of required fields.
            date->SetAsDateTime(QDateTime(QDate(2024, 2, 1), QTime(0, 0)));
        } else {
            ds.First();
            ds.Edit();
        }
        note->SetAsString(QStringLiteral("cambiada"));
        EXPECT_THROW(ds.Post(), EDatabaseError);
        EXPECT_TRUE(ds.Modified());
        // Each move first has to post the pending record. As that fails, the move throws, the
        // state stays as it was and the edited text is still there for the next move in the list.
        for (const std::function<void()> &move :
             std::initializer_list<std::function<void()>>{[&] { ds.Next(); }, [&] { ds.Prior(); }, [&] { ds.Last(); },
                                                          [&] { ds.First(); }}) {
            EXPECT_THROW(move(), EDatabaseError);
            EXPECT_EQ(ds.State(), insert ? TDataSetState::dsInsert : TDataSetState::dsEdit);
            EXPECT_EQ(note->AsString(), QStringLiteral("cambiada"));
        }
        // Abandons the record, so the next round, or the end of the test, does not start with a
        // pending change.
        ds.Cancel();
    }
    EXPECT_TRUE(ds.applied.isEmpty());
}

// Required fields are checked on an edit as on an insert.
TEST_F(DataSetTest, RequiredFieldIsRefusedOnAnEditToo)
{
    ds.Open();
    ds.Edit();
    // The record read from the store had a date. Emptying it in an edit must be refused just like
    // never giving one in an insertion.
    date->Clear();
    note->SetAsString(QStringLiteral("sin fecha"));
    try {
        ds.Post();
        FAIL() << "post accepted a null required field";
    } catch (const EDatabaseError &error) {
        EXPECT_EQ(error.Message(), QStringLiteral("El campo 'Fecha' debe tener un valor"));
    }
    EXPECT_EQ(ds.State(), TDataSetState::dsEdit);
    EXPECT_EQ(note->AsString(), QStringLiteral("sin fecha"));
    EXPECT_TRUE(ds.applied.isEmpty());
}

TEST_F(DataSetTest, PostErrorHandlerCanReplaceTheErrorOrRetry)
{
    ds.Open();
    int attempts = 0;
    // The first attempt throws, the handler answers daRetry, and the second attempt is let
    // through, which makes two.
    ds.applyHook = [&](const TDelta &) {
        if (++attempts == 1)
            throw EDatabaseError(QStringLiteral("busy"));
    };
    ds.OnPostError = [](TDataSet *, EDatabaseError &, TDataAction &action) { action = TDataAction::daRetry; };
    ds.Edit();
    note->SetAsString(QStringLiteral("x"));
    ds.Post();
    EXPECT_EQ(attempts, 2);

    ds.applyHook = [](const TDelta &) { throw EDatabaseError(QStringLiteral("KEY VIOLATION")); };
    // The retrying handler has to be replaced together with the hook: this hook refuses each
    // attempt, so a handler that kept asking for a retry would never let Post end. An error thrown
    // in the handler takes the place of the store's.
    ds.OnPostError = [](TDataSet *, EDatabaseError &, TDataAction &) {
        throw EDatabaseError(QStringLiteral("propio"));
    };
    ds.Edit();
    note->SetAsString(QStringLiteral("y"));
    try {
        ds.Post();
        FAIL();
    } catch (const EDatabaseError &error) {
        EXPECT_EQ(error.Message(), QStringLiteral("propio"));
    }
    EXPECT_EQ(ds.State(), TDataSetState::dsEdit);
}

TEST_F(DataSetTest, SmallintRefusesValuesOutsideSixteenBitsAndKeepsItsValue)
{
    ds.Open();
    ds.Edit();
    // The largest value that fits is accepted; one more, and one below the smallest, are refused.
    // Text goes through the same range check as a number.
    count->SetAsInteger(32767);
    EXPECT_THROW(count->SetAsInteger(32768), ERangeError);
    EXPECT_THROW(count->SetAsInteger(-32769), ERangeError);
    EXPECT_THROW(count->SetAsString(QStringLiteral("40000")), ERangeError);
    // Three refused writes later the field still holds the last value accepted.
    EXPECT_EQ(count->AsInteger(), 32767);
    count->SetAsInteger(-32768);
    EXPECT_EQ(count->AsInteger(), -32768);
}

TEST_F(DataSetTest, TextEntryOfEachFieldKind)
{
    ds.Open();
    ds.Edit();
    // What cannot be read as a whole number is an error: a word, and also 1.5, which is not cut to
    // 1.
    EXPECT_THROW(count->SetText(QStringLiteral("doce")), EConvertError);
    EXPECT_THROW(code->SetText(QStringLiteral("1.5")), EConvertError);
    // Blanks around the number are ignored.
    count->SetText(QStringLiteral(" 12 "));
    EXPECT_EQ(count->AsInteger(), 12);
    // Emptying the entry gives a null, not a zero.
    count->SetText(QString());
    EXPECT_TRUE(count->IsNull());
    // Fifteen letters go into a field of size 10: the first ten stay, and no error is raised.
    note->SetText(QStringLiteral("abcdefghijklmno"));
    EXPECT_EQ(note->AsString(), QStringLiteral("abcdefghij")) << "text longer than the field's size";
}

TEST_F(DataSetTest, FieldsAreFoundByNameWithoutRegardToCase)
{
    ds.Open();
    EXPECT_EQ(ds.FieldByName(QStringLiteral("cod")), code);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("NOMBRE")), name);
    // FindField answers null for an unknown name, while FieldByName throws an error that names the
    // field.
    EXPECT_EQ(ds.FindField(QStringLiteral("nada")), nullptr);
    try {
        ds.FieldByName(QStringLiteral("nada"));
        FAIL();
    } catch (const EDatabaseError &error) {
        EXPECT_EQ(error.Message(), QStringLiteral("No se encontró el campo 'nada'"));
    }
}

TEST_F(DataSetTest, ValidationSeesTheNewValueAndARefusalKeepsTheOldOne)
{
    ds.Open();
    QVariant seen;
    // The new value is already in the field while the handler runs. If the handler throws, the
    // field goes back to the value it had.
    code->OnValidate = [&](TField *field) {
        seen = field->Value();
        note->Clear(); // a side effect that stays even when the value is refused
        if (field->AsInteger() < 0)
            throw EDatabaseError(QStringLiteral("negativo"));
    };
    ds.Edit();
    code->SetAsInteger(42);
    EXPECT_EQ(seen.toInt(), 42);
    EXPECT_EQ(name->AsString(), QStringLiteral("Empleado 42"));
    // The handler sees -1, empties the note and throws. The key is 42 again, and so is the name
    // calculated from it, while the emptied note stays empty.
    EXPECT_THROW(code->SetAsInteger(-1), EDatabaseError);
    EXPECT_EQ(code->AsInteger(), 42);
    EXPECT_TRUE(note->IsNull());
    EXPECT_EQ(name->AsString(), QStringLiteral("Empleado 42"));
}

TEST_F(DataSetTest, CalculatedFieldsAreComputedOncePerRecordShownAndNotWritable)
{
    ds.Open();
    // Starts the count after the open, so that calculations made while opening do not matter.
    calcCount = 0;
    EXPECT_EQ(name->AsString(), QStringLiteral("Empleado 1"));
    EXPECT_EQ(name->AsString(), QStringLiteral("Empleado 1"));
    EXPECT_EQ(calcCount, 1);
    ds.Next();
    EXPECT_EQ(name->AsString(), QStringLiteral("Empleado 2"));
    EXPECT_EQ(calcCount, 2);
    // Rows are counted from 0 here and RecNo counts from 1, so row 2 is the third record while the
    // current one is the second.
    EXPECT_EQ(ds.DisplayTextAt(2, name), QStringLiteral("Empleado 3"));
    EXPECT_EQ(ds.RecNo(), 2) << "reading another row does not move the current record";
    // The calculation for the other row must not leave its result in the current record.
    EXPECT_EQ(name->AsString(), QStringLiteral("Empleado 2"));
    EXPECT_THROW(name->SetAsString(QStringLiteral("x")), EDatabaseError);
}

TEST_F(DataSetTest, ControlsHearOnceThatCalculatedFieldsFollowedABurstOfChanges)
{
    ds.Open();
    TDataSource source;
    source.SetDataSet(&ds);
    int wholeRecord = 0;
    // A null field in the signal stands for the whole record, and only those signals are counted
    // here.
    QObject::connect(&source, &TDataSource::dataChanged, [&](TField *field) { wholeRecord += field ? 0 : 1; });
    ds.Edit();
    // Begins the count after Edit, whose own notifications are not part of the burst.
    wholeRecord = 0;
    code->SetAsInteger(41);
    code->SetAsInteger(42);
    note->SetAsString(QStringLiteral("x"));
    EXPECT_EQ(wholeRecord, 0);
    // The notice waits for the event loop. Two changes of the key and one of the note therefore
    // give a single signal, and none before this call.
    QCoreApplication::processEvents();
    EXPECT_EQ(wholeRecord, 1);
    EXPECT_EQ(name->AsString(), QStringLiteral("Empleado 42"));
    ds.Cancel();
}

TEST_F(DataSetTest, LocateIsCaseInsensitiveWithPartialKey)
{
    // Rows and columns are counted from 0: column 3 is NOTA, and rows 1 and 2 are the second and
    // third records.
    ds.packet.rows.SetValue(1, 3, QStringLiteral("García"));
    ds.packet.rows.SetValue(2, 3, QStringLiteral("GARZON"));
    ds.Open();
    // Both García and GARZON begin with "gar" when case is ignored; the first of them in row order
    // is taken.
    EXPECT_TRUE(ds.Locate(QStringLiteral("NOTA"), QStringLiteral("gar"), loCaseInsensitive | loPartialKey));
    EXPECT_EQ(ds.RecNo(), 2);
    // Without loPartialKey the whole value has to match, so "gar" finds nothing.
    EXPECT_FALSE(ds.Locate(QStringLiteral("NOTA"), QStringLiteral("gar"), loCaseInsensitive));
    EXPECT_EQ(ds.RecNo(), 2) << "no match leaves the current row";
    EXPECT_TRUE(ds.Locate(QStringLiteral("cod"), 3, 0));
    EXPECT_EQ(ds.RecNo(), 3);
}

TEST_F(DataSetTest, NavigationBofEof)
{
    ds.Open();
    EXPECT_TRUE(ds.Bof());
    int seen = 0;
    // Eof turns true only when Next fails to leave the last record. The loop therefore counts all
    // three, and the last one stays current.
    for (ds.First(); !ds.Eof(); ds.Next())
        ++seen;
    EXPECT_EQ(seen, 3);
    EXPECT_EQ(ds.RecNo(), 3);
    // Goes from the third record to the second: reaching the end had not put the cursor behind the
    // last record.
    ds.Prior();
    EXPECT_EQ(ds.RecNo(), 2);
    ds.Close();
    ds.packet.rows.clear();
    ds.Open();
    EXPECT_TRUE(ds.IsEmpty());
    EXPECT_TRUE(ds.Bof());
    EXPECT_TRUE(ds.Eof());
    // RecNo counts from 1, which leaves 0 for a dataset without records.
    EXPECT_EQ(ds.RecNo(), 0);
}

TEST_F(DataSetTest, EditOfAnEmptyDatasetInsertsAndDeleteRemovesTheRow)
{
    ds.Open();
    ds.Delete();
    ASSERT_EQ(ds.applied.size(), 1);
    EXPECT_EQ(ds.applied[0].kind, TDelta::Kind::Delete);
    // Items follow the order of the fields, so the first is COD; a delta for a deletion tells
    // which record it was by the old value, 1.
    EXPECT_EQ(ds.applied[0].items[0].oldValue.toInt(), 1);
    EXPECT_EQ(ds.RecordCount(), 2);
    ds.Close();
    ds.packet.rows.clear();
    ds.Open();
    // With no record to change, Edit starts a new one, as the state shows.
    ds.Edit();
    EXPECT_EQ(ds.State(), TDataSetState::dsInsert);
}

TEST_F(DataSetTest, APersistentFieldWithoutItsColumnIsReported)
{
    // Takes away NOTA, the last column, while the persistent field for it remains.
    ds.packet.columns.removeLast();
    try {
        ds.Open();
        FAIL();
    } catch (const EDatabaseError &error) {
        EXPECT_EQ(error.Message(), QStringLiteral("No se encontró el campo 'NOTA'"));
    }
    // An open that fails leaves the dataset closed and not half open.
    EXPECT_FALSE(ds.Active());
}

TEST(DataSetDynamicFields, AreMadeFromTheColumnsAtEachOpen)
{
    TMemoryDataSet set;
    set.packet.columns = {{QStringLiteral("A"), TFieldType::Smallint},
                          {QStringLiteral("B"), TFieldType::String, 12, true}};
    set.packet.rows = {{5, QStringLiteral("x    ")}};
    set.Open();
    ASSERT_EQ(set.FieldCount(), 2);
    // The Smallint column has to produce its own field class, not a general integer one.
    EXPECT_NE(qobject_cast<TSmallintField *>(set.FieldByName(QStringLiteral("a"))), nullptr);
    set.Close();
    EXPECT_EQ(set.FieldCount(), 0);
}

// Rows are held packed; every value comes back as it went in (same type, same value, same
// nullness), whether it is of its column's kind or not, after an open, a post and a delete.
TEST(DataSetStoredValues, ComeBackAsTheyWentIn)
{
    struct Case {
        const char *what;
        TFieldType type;
        QVariant value;
    };
    const QDateTime local(QDate(2026, 3, 8), QTime(2, 30, 15, 250));
    // At 70000 characters the text is longer than a 16-bit length can tell.
    const QString longText(70000, QLatin1Char('x'));
    // The position of a case gives its column name, C0, C1 and so on, and three are used by name
    // or number below: case 1 is the one edited, and C8 is the text that Locate searches. A case
    // inserted before them would shift both. The smallest int is written as a subtraction because
    // 2147483648 does not fit an int literal. Several values do not match the type of their column
    // and must still come back unchanged.
    const std::vector<Case> cases = {
        {"null", TFieldType::Integer, QVariant()},
        {"int", TFieldType::Integer, QVariant(-2147483647 - 1)},
        {"smallint", TFieldType::Smallint, QVariant(-32768)},
        {"large int", TFieldType::LargeInt, QVariant(qlonglong(1) << 62)},
        {"double", TFieldType::Float, QVariant(-0.1)},
        {"local date-time", TFieldType::DateTime, QVariant(local)},
        {"UTC date-time", TFieldType::DateTime, QVariant(QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC))},
        {"bool", TFieldType::Boolean, QVariant(true)},
        {"text", TFieldType::String, QVariant(QStringLiteral("Peña Ñandú \U0001F600"))},
        {"empty text", TFieldType::String, QVariant(QStringLiteral(""))},
        {"null text", TFieldType::String, QVariant(QString())},
        {"typed null", TFieldType::String, QVariant(QMetaType::fromType<QString>())},
        {"typed null number", TFieldType::Integer, QVariant(QMetaType::fromType<int>())},
        {"Latin-1 text", TFieldType::String, QVariant(QStringLiteral("Peña"))},
        {"smallint past 16 bits", TFieldType::Smallint, QVariant(70000)},
        {"long text", TFieldType::String, QVariant(longText)},
        {"blob", TFieldType::Blob, QVariant(QByteArray("\0\1\2", 3))},
        {"text in a number column", TFieldType::Float, QVariant(QStringLiteral("12,5"))},
        {"number in a text column", TFieldType::String, QVariant(42)},
        {"unknown kind", TFieldType::Unknown, QVariant(QStringList{QStringLiteral("a")})},
    };
    // Equality of two QVariants is too lenient here: it can convert between types, a null string
    // equals an empty one, and two date-times are equal when they mean the same instant. Type,
    // nullness and time specification are therefore compared separately.
    auto same = [](const QVariant &a, const QVariant &b) {
        return a.metaType() == b.metaType() && a.isNull() == b.isNull() && a == b &&
               (a.metaType().id() != QMetaType::QString || a.toString().isNull() == b.toString().isNull()) &&
               (a.metaType().id() != QMetaType::QDateTime || a.toDateTime().timeSpec() == b.toDateTime().timeSpec());
    };
    TMemoryDataSet ds;
    for (size_t i = 0; i < cases.size(); ++i)
        ds.packet.columns.append({QStringLiteral("C%1").arg(i), cases[i].type});
    QVariantList row;
    for (const Case &c : cases)
        row.append(c.value);
    // Two equal rows: the first is edited and deleted, and the second shows that neither step
    // disturbed its neighbour.
    ds.packet.rows = {row, row};
    ds.Open();
    ASSERT_EQ(ds.RecordCount(), 2);
    // Compares a whole row, counted from 0, with the values that went in. It applies only to rows
    // that were not edited.
    auto check = [&](int recordRow, const char *when) {
        for (size_t i = 0; i < cases.size(); ++i)
            EXPECT_TRUE(same(ds.ValueAt(recordRow, ds.Fields()[qsizetype(i)]), cases[i].value))
                << cases[i].what << " " << when;
    };
    check(0, "after the open");
    check(1, "after the open");

    // A post writes the row again: the values come back the same, and an edited one as set.
    ds.First();
    ds.Edit();
    ds.Fields()[1]->SetAsInteger(7);
    ds.Post();
    EXPECT_EQ(ds.ValueAt(0, ds.Fields()[1]), QVariant(7));
    for (size_t i = 0; i < cases.size(); ++i) {
        if (i != 1) {
            EXPECT_TRUE(same(ds.ValueAt(0, ds.Fields()[qsizetype(i)]), cases[i].value))
                << cases[i].what << " after a post";
        }
    }
    ASSERT_EQ(ds.applied.size(), 1);
    for (const TDeltaItem &item : ds.applied[0].items) {
        // Old and new value have to agree for each column but C1, the only one written.
        if (item.name != QLatin1String("C1")) {
            EXPECT_TRUE(same(item.oldValue, item.newValue)) << qPrintable(item.name) << ": old value in the delta";
        }
    }

    // Deletes the edited row. The one left was never edited, so all its values, C1 included, must
    // be the original ones.
    ds.Delete();
    ASSERT_EQ(ds.RecordCount(), 1);
    check(0, "after a delete");
    EXPECT_TRUE(ds.Locate(QStringLiteral("C8"), QStringLiteral("peña ñ"), loCaseInsensitive | loPartialKey));
    // The word is in the text but not at its start, and a partial key matches only from the
    // beginning.
    EXPECT_FALSE(ds.Locate(QStringLiteral("C8"), QStringLiteral("Ñandú"), loPartialKey));
}

TEST(DataSetSource, NotifiesControlsOfChangesAndState)
{
    TMemoryDataSet set;
    set.packet.columns = {{QStringLiteral("A"), TFieldType::Integer}};
    set.packet.rows = {{1}, {2}};
    TDataSource source;
    source.SetDataSet(&set);
    // The spies are set up after the link, so signals sent by linking are not counted.
    QSignalSpy layout(&source, &TDataSource::layoutChanged);
    QSignalSpy state(&source, &TDataSource::stateChanged);
    QSignalSpy data(&source, &TDataSource::dataChanged);
    int updates = 0;
    source.AddUpdateRecordHandler([&] { ++updates; });
    set.Open();
    EXPECT_EQ(layout.count(), 1);
    set.Next();
    EXPECT_GE(data.count(), 2);
    set.Edit();
    // This is the first state signal: the open was told through layoutChanged and did not count
    // here.
    EXPECT_EQ(state.count(), 1);
    set.Fields()[0]->SetAsInteger(3);
    set.Post();
    EXPECT_EQ(updates, 1) << "a post first lets the controls write what is being typed";
    // The second one comes from the return to browsing after the post.
    EXPECT_EQ(state.count(), 2);
}

TEST(DataSetSource, HearsOfPostsMadeWithTheControlsDisabledOnceTheyAreEnabled)
{
    TMemoryDataSet set;
    set.packet.columns = {{QStringLiteral("A"), TFieldType::Integer}};
    TDataSource source;
    source.SetDataSet(&set);
    set.Open();
    // Set up after the open, so only what the posts cause is counted.
    QSignalSpy rows(&source, &TDataSource::rowsChanged);
    QSignalSpy state(&source, &TDataSource::stateChanged);
    QSignalSpy posted(&source, &TDataSource::recordPosted);
    // Disabled twice, so it takes two calls of EnableControls before the signals flow again.
    set.DisableControls();
    set.DisableControls();
    for (int i = 1; i <= 3; ++i) {
        set.Append();
        set.Fields()[0]->SetAsInteger(i);
        set.Post();
    }
    set.EnableControls();
    EXPECT_EQ(rows.count() + state.count() + posted.count(), 0) << "still disabled once";
    set.EnableControls();
    // Three records were added, and the controls are told once.
    EXPECT_EQ(rows.count(), 1);
    EXPECT_EQ(posted.count(), 1) << "the feedback of the last post, after the change of the rows";
    // One call more than there were disables. It must not upset the count, as the post that
    // follows is still told at once.
    set.EnableControls();
    set.Append();
    set.Fields()[0]->SetAsInteger(4);
    set.Post();
    EXPECT_EQ(posted.count(), 2) << "each post is told at once again";
    EXPECT_EQ(set.RecordCount(), 4);
}

TEST(DataSetParams, AreParsedFromTheStatementKeepingValues)
{
    TParams params;
    // Only :pA and :PB count as parameters. The name in quotes, the cast with two colons and the
    // name in the comment are passed over, and the final :pa is pA again, since case is ignored.
    // That leaves two, spelled as first met.
    params.ParseStatement(
        QStringLiteral("select * from t where a = :pA and b = ':noes' and c::text = :PB -- :nada\n and d = :pa"));
    ASSERT_EQ(params.Count(), 2);
    EXPECT_EQ(params[0].Name, QStringLiteral("pA"));
    EXPECT_EQ(params[1].Name, QStringLiteral("PB"));
    params.ParamByName(QStringLiteral("pb")).SetAsInteger(4);
    // The new statement names PB only: its value 4 is carried over, and pA leaves the list.
    params.ParseStatement(QStringLiteral("x = :PB"));
    EXPECT_EQ(params.ParamByName(QStringLiteral("PB")).AsInteger(), 4);
    EXPECT_THROW(params.ParamByName(QStringLiteral("pA")), EDatabaseError);
    // SetAsSmallInt holds to 16 bits, whose largest value is 32767, so 40000 is refused.
    EXPECT_THROW(params.ParamByName(QStringLiteral("PB")).SetAsSmallInt(40000), ERangeError);
}

} // namespace
