// A dataset without persistent fields makes its fields from the columns at every open. It keeps
// a closed open's fields that are still as they were made and takes each again for a column it
// would make the same field for; whatever is seen of the fields after an open is what new
// fields would show.

#include "MemoryDataSet.h"

#include "TDataSet.h"
#include "TField.h"
#include "TParams.h"

#include <QPointer>
#include <QVariant>
#include <functional>
#include <gtest/gtest.h>
#include <numeric>
#include <utility>
#include <vector>

namespace {

using Columns = QList<TColumnDef>;

// The positions matter: the kept lists below refer to these fields by index, and the customised
// field is the first one, which has to be an Integer because the range case casts it to
// TIntegerField.
const Columns kColumns = {{QStringLiteral("COD"), TFieldType::Integer},
                          {QStringLiteral("NOMBRE"), TFieldType::String, 10},
                          {QStringLiteral("VALOR"), TFieldType::Float},
                          {QStringLiteral("CODIGO"), TFieldType::String, 3, true}};

// Builds one row with a value of the right kind for each column, all derived from the seed so that
// a value left over from an earlier open shows up. For kColumns and seed 2 the row is 2, "t2",
// 2.5, "t2".
QVariantList RowFor(const Columns &columns, int seed)
{
    QVariantList row;
    for (const TColumnDef &column : columns) {
        switch (column.type) {
        case TFieldType::Integer:
        case TFieldType::Smallint:
            row.append(seed);
            break;
        case TFieldType::Float:
            row.append(seed + 0.5);
            break;
        case TFieldType::DateTime:
            // The seed is the day of January, so with a date column it has to lie between 1 and
            // 31.
            row.append(QDateTime(QDate(2026, 1, seed), QTime(0, 0)));
            break;
        default:
            row.append(QStringLiteral("t%1").arg(seed));
        }
    }
    return row;
}

// Replaces the whole packet and opens. The callers close an open set first, because the packet is
// only the source from which the next open reads its columns and rows.
void OpenWith(TMemoryDataSet &set, const Columns &columns, int seed)
{
    set.packet = TDataPacket();
    set.packet.columns = columns;
    set.packet.rows.append(RowFor(columns, seed));
    set.Open();
}

// What a field shows of itself, to compare with a new field for the same column.
QStringList Description(const TField *field)
{
    // Handlers can only be told as set or not set, as std::function has no comparison between two
    // functions. Dynamic properties and children are told by their number, which is zero on a
    // field nobody has touched.
    QStringList parts = {QString::fromLatin1(field->metaObject()->className()),
                         field->FieldName(),
                         field->objectName(),
                         QString::number(int(field->DataType())),
                         QString::number(field->Size),
                         QString::number(field->FixedChar),
                         QString::number(field->Required),
                         QString::number(field->Visible),
                         QString::number(field->ReadOnly),
                         QString::number(field->Currency),
                         QString::number(field->ProviderFlags),
                         field->DisplayLabel,
                         field->EditMask,
                         QString::number(field->DisplayWidth),
                         QString::number(bool(field->OnValidate)),
                         QString::number(bool(field->OnChange)),
                         QString::number(bool(field->OnGetText)),
                         QString::number(bool(field->OnSetText)),
                         QString::number(field->dynamicPropertyNames().size()),
                         QString::number(field->children().size()),
                         QString::number(field->signalsBlocked())};
    // The range exists on integer fields only; for other classes the cast gives null and the two
    // parts are left out. The class name comes first in the list, so fields of different classes
    // differ anyway.
    if (const auto *integer = qobject_cast<const TIntegerField *>(field))
        parts << QString::number(integer->MinValue) << QString::number(integer->MaxValue);
    return parts;
}

// Opens a second dataset that never had an earlier open, so its fields are certainly new, and
// compares the two sets field by field. The columns and the seed must be those of the last open of
// the set under test, or the values would differ. A wrong field count leaves this helper early,
// but not the test that called it.
void ExpectAsNewFields(TMemoryDataSet &set, const Columns &columns, int seed, const char *what)
{
    TMemoryDataSet fresh;
    OpenWith(fresh, columns, seed);
    ASSERT_EQ(set.FieldCount(), fresh.FieldCount()) << what;
    for (int i = 0; i < fresh.FieldCount(); ++i) {
        const TField *field = set.Fields()[i];
        EXPECT_EQ(Description(field), Description(fresh.Fields()[i])) << what << ", field " << i;
        EXPECT_EQ(field->Index(), i) << what;
        // The lower-case lookup checks that names lead to the fields of this open, at their new
        // places. After the reordering, "codigo" has to give field 0 and no longer field 3.
        EXPECT_EQ(set.FindField(columns[i].name.toLower()), field) << what;
        EXPECT_EQ(field->Value(), fresh.Fields()[i]->Value()) << what << ", field " << i;
        EXPECT_EQ(field->DisplayText(), fresh.Fields()[i]->DisplayText()) << what << ", field " << i;
    }
}

TEST(DataSetFieldReuse, FieldsAfterAnotherOpenAreAsNewOnesForItsColumns)
{
    struct Case {
        const char *what;
        Columns second;
        std::function<void(TField *)> customise; // applied to the first field before the close
        QList<int> kept; // per column of the second open: which field of the first it takes, -1: a new one
    };
    // Changes a copy, so kColumns stays the same for the first open of each case.
    auto with = [](std::function<void(Columns &)> change) {
        Columns columns = kColumns;
        change(columns);
        return columns;
    };
    // The first cases change the columns between the opens and leave the fields alone; the later
    // ones keep the columns and alter field 0, so its entry is -1 and the other three are taken
    // again. An example of the former: with NOMBRE removed the list is 0, 2, 3, so VALOR, now
    // second, gets the field that was third. Even a change of case in a column's name calls for a
    // new field.
    const std::vector<Case> cases = {
        {"the same columns", kColumns, nullptr, {0, 1, 2, 3}},
        {"a column more",
         with([](Columns &c) {
             // FECHA lands at index 1 and gets a new field, while NOMBRE moves from 1 to 2 and
             // still takes its old field. That gives the list 0, -1, 1, 2, 3.
             c.insert(1, {QStringLiteral("FECHA"), TFieldType::DateTime});
         }),
         nullptr,
         {0, -1, 1, 2, 3}},
        {"a column less", with([](Columns &c) { c.removeAt(1); }), nullptr, {0, 2, 3}},
        {"the columns in another order", {kColumns[3], kColumns[0], kColumns[2], kColumns[1]}, nullptr, {3, 0, 2, 1}},
        {"a type changed", with([](Columns &c) { c[2].type = TFieldType::Integer; }), nullptr, {0, 1, -1, 3}},
        {"a count narrowed", with([](Columns &c) { c[0].type = TFieldType::Smallint; }), nullptr, {-1, 1, 2, 3}},
        {"a size changed", with([](Columns &c) { c[1].size = 12; }), nullptr, {0, -1, 2, 3}},
        {"padding dropped", with([](Columns &c) { c[3].fixed = false; }), nullptr, {0, 1, 2, -1}},
        {"a renamed column", with([](Columns &c) { c[1].name = QStringLiteral("APELLIDO"); }), nullptr, {0, -1, 2, 3}},
        {"a name in other case",
         with([](Columns &c) { c[1].name = QStringLiteral("Nombre"); }),
         nullptr,
         {0, -1, 2, 3}},
        {"a label given", kColumns, [](TField *f) { f->DisplayLabel = QStringLiteral("Código"); }, {-1, 1, 2, 3}},
        {"hidden", kColumns, [](TField *f) { f->Visible = false; }, {-1, 1, 2, 3}},
        {"read-only", kColumns, [](TField *f) { f->ReadOnly = true; }, {-1, 1, 2, 3}},
        {"required", kColumns, [](TField *f) { f->Required = true; }, {-1, 1, 2, 3}},
        {"money", kColumns, [](TField *f) { f->Currency = true; }, {-1, 1, 2, 3}},
        {"a key", kColumns, [](TField *f) { f->ProviderFlags |= pfInKey; }, {-1, 1, 2, 3}},
        {"a mask", kColumns, [](TField *f) { f->EditMask = QStringLiteral("999"); }, {-1, 1, 2, 3}},
        {"a width", kColumns, [](TField *f) { f->DisplayWidth = 8; }, {-1, 1, 2, 3}},
        {"a size given", kColumns, [](TField *f) { f->Size = 4; }, {-1, 1, 2, 3}},
        {"a range", kColumns, [](TField *f) { static_cast<TIntegerField *>(f)->MaxValue = 99; }, {-1, 1, 2, 3}},
        {"a validation", kColumns, [](TField *f) { f->OnValidate = [](TField *) {}; }, {-1, 1, 2, 3}},
        {"a change handler", kColumns, [](TField *f) { f->OnChange = [](TField *) {}; }, {-1, 1, 2, 3}},
        {"a text shown", kColumns, [](TField *f) { f->OnGetText = [](TField *, QString &, bool) {}; }, {-1, 1, 2, 3}},
        {"a text read", kColumns, [](TField *f) { f->OnSetText = [](TField *, const QString &) {}; }, {-1, 1, 2, 3}},
        {"another object name", kColumns, [](TField *f) { f->setObjectName(QStringLiteral("x")); }, {-1, 1, 2, 3}},
        {"a property", kColumns, [](TField *f) { f->setProperty("marca", 1); }, {-1, 1, 2, 3}},
        {"a child", kColumns, [](TField *f) { new QObject(f); }, {-1, 1, 2, 3}},
        {"signals blocked", kColumns, [](TField *f) { f->blockSignals(true); }, {-1, 1, 2, 3}},
        {"its end watched",
         kColumns,
         [](TField *f) { QObject::connect(f, &QObject::destroyed, [] {}); },
         {-1, 1, 2, 3}},
    };
    for (const Case &c : cases) {
        TMemoryDataSet set;
        OpenWith(set, kColumns, 1);
        // QPointer turns null when its field is destroyed, so the test can tell a field that waits
        // from one that is gone without touching freed memory.
        QList<QPointer<TField>> first;
        for (TField *field : set.Fields())
            first << field;
        if (c.customise)
            c.customise(set.Fields()[0]);
        set.Close();
        EXPECT_EQ(set.FieldCount(), 0) << c.what;
        // After the close FieldCount is 0 in either case, but a field still as it was made lives
        // on out of sight, while an altered one is destroyed by the close itself and not at the
        // next open.
        EXPECT_EQ(first[0].isNull(), bool(c.customise)) << c.what << ": a changed field goes at the close";
        OpenWith(set, c.second, 2);
        ExpectAsNewFields(set, c.second, 2, c.what);
        ASSERT_EQ(c.kept.size(), set.FieldCount()) << c.what;
        for (int i = 0; i < c.kept.size(); ++i) {
            if (c.kept[i] >= 0) {
                EXPECT_EQ(set.Fields()[i], first[c.kept[i]].data()) << c.what << ", field " << i;
            } else {
                // Fields already destroyed read as null in the list, so a new field that happens
                // to get the address of an old one is not mistaken for it.
                EXPECT_FALSE(first.contains(set.Fields()[i])) << c.what << ", field " << i;
            }
        }

        // Values are written through the fields taken again as through new ones.
        set.Edit();
        // The text 7 suits each type that comes first in these cases: Integer, Smallint, and the
        // three-character CODIGO of the reordered columns.
        set.Fields()[0]->SetAsString(QStringLiteral("7"));
        set.Post();
        EXPECT_EQ(set.Fields()[0]->AsString(), QStringLiteral("7")) << c.what;
        // The dataset is new in each turn, so exactly one delta is expected from this single post.
        EXPECT_EQ(set.applied.size(), 1) << c.what;
    }
}

TEST(DataSetFieldReuse, StatementsThatAlternateKeepTheFieldsOfEach)
{
    // The two statements share COD_EMPL and NOM_EMPL; ESTADO belongs to the first one only and
    // sits in front, so the shared fields change position at each switch.
    const Columns contract = {{QStringLiteral("ESTADO"), TFieldType::Integer},
                              {QStringLiteral("COD_EMPL"), TFieldType::Integer},
                              {QStringLiteral("NOM_EMPL"), TFieldType::String, 30}};
    const Columns names = {contract[1], contract[2]};
    TMemoryDataSet set;
    OpenWith(set, contract, 1);
    const QPointer<TField> estado = set.Fields()[0];
    const QPointer<TField> code = set.Fields()[1];
    // The open above used seed 1 with contract, so the statements really alternate: seeds 2 and 4
    // read names, 3 and 5 read contract. The seed is also the value in the rows, which makes a
    // stale value visible.
    for (int seed = 2; seed < 6; ++seed) {
        set.Close();
        const Columns &columns = seed % 2 ? contract : names;
        OpenWith(set, columns, seed);
        ExpectAsNewFields(set, columns, seed, seed % 2 ? "contract" : "names");
        // One and the same field serves both statements, at index 1 in contract and at index 0 in
        // names.
        EXPECT_EQ(set.FieldByName(QStringLiteral("COD_EMPL")), code.data());
        EXPECT_FALSE(estado.isNull()) << "a field of the other statement waits for it";
    }
    // The last turn was seed 5, which read contract, so the field that waited through the names
    // turns is back in use.
    EXPECT_EQ(set.FindField(QStringLiteral("ESTADO")), estado.data());
}

TEST(DataSetFieldReuse, FieldsThatControlsOrAListFollowAreMadeAnew)
{
    // Each case attaches one kind of follower before the first open. From then on the fields are
    // made anew at each refresh and each open, where a dataset without followers keeps them.
    struct Case {
        const char *what;
        std::function<void(TMemoryDataSet &, TDataSource &)> follow;
    };
    const std::vector<Case> cases = {
        {"a data source", [](TMemoryDataSet &set, TDataSource &source) { source.SetDataSet(&set); }},
        {"a list's arranger",
         [](TMemoryDataSet &set, TDataSource &) {
             // The arranger returns the rows in their own order, 0, 1, 2 and so on, so it changes
             // nothing on display. Its presence alone makes the difference.
             set.SetRowArranger([](TDataSet *arranged) {
                 std::vector<int> rows(size_t(arranged->RecordCount()));
                 std::iota(rows.begin(), rows.end(), 0);
                 return rows;
             });
         }},
    };
    for (const Case &c : cases) {
        TMemoryDataSet set;
        // Declared after the set, so it is destroyed first and does not outlive the dataset it
        // points to.
        TDataSource source;
        c.follow(set, source);
        OpenWith(set, kColumns, 1);
        const QPointer<TField> first = set.Fields()[0];
        set.Refresh();
        EXPECT_TRUE(first.isNull()) << c.what << ": a refresh";
        // Taken again after the refresh, since the first pointer is null by now and would say
        // nothing about the close.
        const QPointer<TField> refreshed = set.Fields()[0];
        set.Close();
        EXPECT_TRUE(refreshed.isNull()) << c.what << ": a close";
        OpenWith(set, kColumns, 2);
        ExpectAsNewFields(set, kColumns, 2, c.what);
    }

    // Kept while none followed: a source linked later sees the fields made for its open only.
    TMemoryDataSet set;
    OpenWith(set, kColumns, 1);
    const QPointer<TField> kept = set.Fields()[0];
    set.Close();
    TDataSource source;
    source.SetDataSet(&set);
    OpenWith(set, kColumns, 2);
    // The field had survived the close, as no one followed the set then. Linking a source before
    // the next open is enough for it to be dropped and not taken again.
    EXPECT_TRUE(kept.isNull());
    ExpectAsNewFields(set, kColumns, 2, "a source linked while closed");
}

TEST(DataSetFieldReuse, ARefreshKeepsTheFieldsAndReadsTheNewValues)
{
    TMemoryDataSet set;
    OpenWith(set, kColumns, 1);
    TField *code = set.Fields()[0];
    // Only the rows are replaced. The columns stay the same, which is what allows the refresh to
    // keep the fields.
    set.packet.rows = TRowStore();
    set.packet.rows.append(RowFor(kColumns, 4));
    set.Refresh();
    // Identity is checked before the value, so the 4 read next is known to come through the very
    // field that showed 1 before.
    EXPECT_EQ(set.Fields()[0], code);
    EXPECT_EQ(code->AsInteger(), 4);
    ExpectAsNewFields(set, kColumns, 4, "a refresh");
}

TEST(DataSetFieldReuse, PersistentFieldsAddedWhileClosedLeaveNoKeptOnes)
{
    TMemoryDataSet set;
    OpenWith(set, kColumns, 1);
    const QPointer<TField> dynamic = set.Fields()[0];
    set.Close();
    // The constructor adds the field to the closed set. That alone destroys the fields kept from
    // the last open, before anything is opened again.
    auto *persistent = new TIntegerField(&set, QStringLiteral("COD"));
    EXPECT_TRUE(dynamic.isNull());
    OpenWith(set, kColumns, 3);
    // With a persistent field present no fields are made from the columns: the packet has four
    // columns and the set still has one field.
    ASSERT_EQ(set.FieldCount(), 1);
    EXPECT_EQ(set.Fields()[0], persistent);
    EXPECT_EQ(persistent->AsInteger(), 3);
}

// A field is found by any spelling its name compares equal to without regard to case, as
// QString compares them, in the Unicode range too.
TEST(DataSetFieldNames, AreFoundAsQStringComparesThemWithoutCase)
{
    // The table mixes spellings that match with near misses. The characters @ and ` differ by 32,
    // just as a capital and its small letter do, and so do [ and {, so folding by that distance
    // alone would find fields it should not. NOM_EMP is a mere prefix, and the Deseret pair needs
    // both halves of a surrogate pair to be folded together.
    const std::vector<std::pair<QString, QString>> pairs = {
        {QStringLiteral("NOM_EMPL"), QStringLiteral("nom_empl")},
        {QStringLiteral("NOM_EMPL"), QStringLiteral("APE_EMPL")},
        {QStringLiteral("NOM_EMPL"), QStringLiteral("NOM_EMP")},
        {QStringLiteral("COD@"), QStringLiteral("COD`")},
        {QStringLiteral("a[1]"), QStringLiteral("A{1}")},
        {QStringLiteral("AÑO"), QStringLiteral("año")},
        {QStringLiteral("AÑO"), QStringLiteral("ANO")},
        {QStringLiteral("ÉPOCA"), QStringLiteral("época")},
        {QStringLiteral("K"), QString(QChar(0x212A))}, // the Kelvin sign folds to k
        {QStringLiteral("STRASSE"), QStringLiteral("straße")},
        {QStringLiteral("Σ"), QStringLiteral("ς")},
        {QStringLiteral("X𐐀"), QStringLiteral("x𐐨")}, // Deseret, outside 16 bits
    };
    for (const auto &[name, spelling] : pairs) {
        TMemoryDataSet set;
        // OTRO comes first so that a match has to give the second field and cannot be confused
        // with simply taking the first.
        OpenWith(set, {{QStringLiteral("OTRO"), TFieldType::Integer}, {name, TFieldType::Integer}}, 1);
        // The expected result is not written in the table: QString's own comparison decides it,
        // which makes that comparison the rule for the lookup.
        const bool equal = name.compare(spelling, Qt::CaseInsensitive) == 0;
        EXPECT_EQ(set.FindField(spelling), equal ? set.Fields()[1] : nullptr)
            << qPrintable(name) << " / " << qPrintable(spelling);
    }
}

// The parameter list a statement leaves, whether its text was parsed before or not.
TEST(DataSetParams, FollowEachStatementAsWhenFirstParsed)
{
    struct Step {
        QString statement;                     // parsed; empty: none
        std::function<void(TParams &)> change; // then applied
        QStringList names;                     // expected after the step
        QVariantList values;
    };
    const QString both = QStringLiteral("select * from t where a = :pA and b = :pB");
    const QString again = QStringLiteral("select * from u where b = :PB and a = :PA");
    const QString none = QStringLiteral("select * from t where a = 1");
    const QString onlyB = QStringLiteral("x = :pB");
    // Returns a change that sets one parameter. It keeps the pointer to the name and not a copy,
    // so the name must be a literal. The lookup ignores case: "pa" sets pA.
    auto set = [](const char *name, int value) {
        return [=](TParams &params) { params.ParamByName(QLatin1String(name)).SetAsInteger(value); };
    };
    // One list goes through all the steps, so each row depends on those before it and cannot be
    // moved freely. A value lasts only while each statement in between names its parameter: pB is
    // 3 after onlyB, is lost at s1, and is null when both comes back after s4. In the quoted
    // statement only the last :pB counts, as the others stand in a literal and in a comment.
    const std::vector<Step> steps = {
        {both, set("pa", 1), {"pA", "pB"}, {1, QVariant()}},
        {both, set("pB", 2), {"pA", "pB"}, {1, 2}},
        {again, nullptr, {"pB", "pA"}, {2, 1}}, // the same names: their spelling and values stay
        {both, nullptr, {"pA", "pB"}, {1, 2}},
        {none, nullptr, {}, {}},
        {both, nullptr, {"pA", "pB"}, {QVariant(), QVariant()}}, // parsed before, but its values went
        {both, [](TParams &p) { p.Clear(); }, {}, {}},
        {both, nullptr, {"pA", "pB"}, {QVariant(), QVariant()}},
        {both,
         [](TParams &p) { p.CreateParam(QStringLiteral("extra")).SetAsInteger(5); },
         {"pA", "pB", "extra"},
         {QVariant(), QVariant(), 5}},
        {both, set("pB", 3), {"pA", "pB"}, {QVariant(), 3}},
        {onlyB, nullptr, {"pB"}, {3}},
        {QStringLiteral("s1 :a"), nullptr, {"a"}, {QVariant()}},
        {QStringLiteral("s2 :b"), nullptr, {"b"}, {QVariant()}},
        {QStringLiteral("s3 :c"), nullptr, {"c"}, {QVariant()}},
        {QStringLiteral("s4 :d"), nullptr, {"d"}, {QVariant()}},
        {both, set("pA", 6), {"pA", "pB"}, {6, QVariant()}},
        {QStringLiteral("'quoted :pA' -- :pB\n:pB"), nullptr, {"pB"}, {QVariant()}},
        {QString(), nullptr, {"pB"}, {QVariant()}},
        {QStringLiteral(""), nullptr, {}, {}},
    };
    TParams params;
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step &step = steps[i];
        // The test is for null and not for empty. The step with a null string skips the parsing
        // and still shows pB, while the last one parses an empty statement, which leaves no
        // parameters.
        if (!step.statement.isNull())
            params.ParseStatement(step.statement);
        if (step.change)
            step.change(params);
        QStringList names;
        QVariantList values;
        // Names and values are collected by position, so the order of the list is checked as well
        // as its content.
        for (int p = 0; p < params.Count(); ++p) {
            names << params[p].Name;
            values << params[p].Value;
        }
        EXPECT_EQ(names, step.names) << "step " << i;
        EXPECT_EQ(values, step.values) << "step " << i;
    }
}

} // namespace
