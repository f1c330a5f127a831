// The module as a host sees it: the real RArEzadu.vqmx, loaded with QLibrary, driven only through
// its twelve exports, with the host globals read from the shared host framework.

#include "BoundaryStrings.h"
#include "Exceptions.h"
#include "TestSupport.h"
#include "Ugnnorma.h"

#include <QFile>
#include <QLibrary>
#include <QPointer>
#include <QProcess>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

using LoadDllFn = WId (*)(void *, char16_t *, char16_t *, char16_t *, char16_t *, char16_t *, char16_t *, char16_t *,
                          char16_t *);
using LoadDllWFn = WId (*)(void *, const char16_t *, const char16_t *, const char16_t *, const char16_t *,
                           const char16_t *, const char16_t *, const char16_t *, const char16_t *);
using VoidFn = void (*)();
using BStrIdentityFn = char16_t *(*)(char16_t **);
using WIdentityFn = const char16_t *(*)(const char16_t **);
using AlturaFn = void (*)(int);
using TamanoFn = void (*)(int, int);
using TamanoWFn = void (*)(char16_t *, char16_t *);

// The order here is free, because the symbol test sorts a copy before comparing. The names are the
// plain, unmangled symbols, and a function added to or dropped from the module's exports needs the
// same change here.
const QStringList kExports = {"KOpLoadDll",        "KOpLoadDllW",      "KOpUnLoadDll",      "getServerGuidNet",
                              "getServerNameNet",  "getServerPublicT", "getServerGuidNetW", "getServerNameNetW",
                              "getServerPublicTW", "CambiarAltura",    "CambiarTamano",     "CambiarTamanoW"};

// The module stays loaded for the whole test program, as in a host that opens it many times.
class Module {
public:
    // The instance is made at the first call and shared by all later ones. Nothing in the class
    // calls unload(), and QLibrary's destructor does not unload either, so resolved pointers stay
    // valid from one test to the next.
    static Module &Instance()
    {
        static Module module;
        return module;
    }
    // The cast cannot check a signature, so F has to match the export exactly. A missing name
    // records a non-fatal failure and still returns null, so the caller goes on running with a
    // null pointer.
    template <typename F> F Resolve(const char *name)
    {
        auto f = reinterpret_cast<F>(m_library.resolve(name));
        EXPECT_NE(f, nullptr) << name << ": " << m_library.errorString().toStdString();
        return f;
    }
    bool Loaded() const { return m_library.isLoaded(); }
    QString Error() const { return m_library.errorString(); }

private:
    // The result of load() is not looked at here. Callers ask Loaded() first and print Error()
    // when it is false.
    Module() : m_library(QStringLiteral(RARZADU_MODULE_FILE)) { m_library.load(); }
    QLibrary m_library;
};

// The fixture is new for each test, but the host globals and the module live as long as the
// process. A value set by one test is therefore still there in the next, which is why tests that
// check a global for being cleared or kept first give it a known value.
class ExportsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp skips the test body but not TearDown, which then finds
        // unloadDll still null.
        ASSERT_TRUE(Module::Instance().Loaded()) << Module::Instance().Error().toStdString();
        auto &m = Module::Instance();
        loadDll = m.Resolve<LoadDllFn>("KOpLoadDll");
        loadDllW = m.Resolve<LoadDllWFn>("KOpLoadDllW");
        unloadDll = m.Resolve<VoidFn>("KOpUnLoadDll");
        cambiarAltura = m.Resolve<AlturaFn>("CambiarAltura");
        cambiarTamano = m.Resolve<TamanoFn>("CambiarTamano");
        cambiarTamanoW = m.Resolve<TamanoWFn>("CambiarTamanoW");
    }
    void TearDown() override
    {
        // This also runs after tests that have already unloaded, so it relies on a repeated unload
        // doing nothing, which UnloadFreesTheFormOnceAndLaterCallsDoNothing checks.
        if (unloadDll)
            unloadDll();
    }
    // Only the last two texts vary between tests. The user is fixed as "demo", and the unload test
    // counts on finding it in gStParUsu.
    WId LoadW(const char16_t *parametros, const char16_t *versionFecha)
    {
        return loadDllW(nullptr, u"SQLITE", u"DBBrovan", u"", u"demo", u"", u"1", parametros, versionFecha);
    }

    // As a member it is built before SetUp and destroyed after TearDown, so it outlives the last
    // unload of the test.
    MessageRecorder recorder;
    LoadDllFn loadDll = nullptr;
    LoadDllWFn loadDllW = nullptr;
    VoidFn unloadDll = nullptr;
    AlturaFn cambiarAltura = nullptr;
    TamanoFn cambiarTamano = nullptr;
    TamanoWFn cambiarTamanoW = nullptr;
};

// A COM wide string owned by the test.
struct BStr {
    // The destructor frees the string, so an instance must not be copied: both copies would free
    // the same pointer.
    explicit BStr(const QString &text) : p(QStringToBStr(text)) {}
    ~BStr() { SysFreeString(p); }
    char16_t *p;
};

// Without any load: the identity never depends on the session.
TEST(ServerIdentity, AnswersTheConstantsThroughBothKinds)
{
    // This test does not use the fixture, so it has to check for itself that the library is there.
    ASSERT_TRUE(Module::Instance().Loaded()) << Module::Instance().Error().toStdString();
    struct Case {
        const char *bstrExport, *wExport;
        QString text;
    };
    for (const Case &c : {Case{"getServerGuidNet", "getServerGuidNetW", "{7EACC0EE-DEB4-4856-B2A3-EC69F4CA24AD}"},
                          Case{"getServerNameNet", "getServerNameNetW", "KNmDlictBD.KNmDlict"},
                          Case{"getServerPublicT", "getServerPublicTW", "7d1f0c93b8e5a204"}}) {
        SCOPED_TRACE(c.bstrExport);
        auto bstrFn = Module::Instance().Resolve<BStrIdentityFn>(c.bstrExport);
        auto wFn = Module::Instance().Resolve<WIdentityFn>(c.wExport);
        ASSERT_TRUE(bstrFn && wFn);

        // A string already in the caller's variable is replaced by a fresh one.
        char16_t *variable = QStringToBStr(QStringLiteral("held before"));
        char16_t *result = bstrFn(&variable);
        EXPECT_EQ(result, variable);
        EXPECT_EQ(BStrToQString(variable), c.text);
        // The length is in 16-bit units, not bytes, the same measure as QString::size(): the name
        // "KNmDlictBD.KNmDlict" must give 19.
        EXPECT_EQ(SysStringLen(variable), uint32_t(c.text.size()));
        char16_t *second = bstrFn(&variable);
        EXPECT_EQ(second, variable);
        // The returned pointers are the same as the variable's, not further strings, so one free
        // is enough here.
        SysFreeString(variable);
        // Without a variable to fill, the answer is null and the caller has nothing to free.
        EXPECT_EQ(bstrFn(nullptr), nullptr);

        const char16_t *pointer = nullptr;
        const char16_t *wResult = wFn(&pointer);
        EXPECT_EQ(wResult, pointer);
        EXPECT_EQ(WideToQString(pointer), c.text);
        const char16_t *again = nullptr;
        // This compares addresses, not texts: two calls must hand out the same pointer, and the
        // caller frees neither.
        EXPECT_EQ(wFn(&again), pointer) << "a constant of the library's image";
    }
}

TEST(ModuleFile, ExportsExactlyTheTwelveFunctions)
{
    QProcess nm;
    // The -D option reads the dynamic symbol table, the one a host resolves names from, and
    // --defined-only leaves out what the module imports. If nm cannot be started, waitForFinished
    // returns false and the test fails there.
    nm.start(QStringLiteral("nm"),
             {QStringLiteral("-D"), QStringLiteral("--defined-only"), QStringLiteral(RARZADU_MODULE_FILE)});
    ASSERT_TRUE(nm.waitForFinished(30000));
    ASSERT_EQ(nm.exitCode(), 0) << nm.readAllStandardError().toStdString();
    QStringList symbols;
    for (const QString &line : QString::fromUtf8(nm.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList parts = line.split(u' ', Qt::SkipEmptyParts);
        // A defined symbol prints as address, type and name, which makes three fields. The
        // section() call cuts a version suffix, so "KOpLoadDll@@V1" would count as "KOpLoadDll".
        if (parts.size() == 3)
            symbols << parts.at(2).section(u'@', 0, 0);
    }
    symbols.sort();
    QStringList expected = kExports;
    expected.sort();
    // Whole lists are compared, so an extra symbol fails the test just as a missing one does.
    EXPECT_EQ(symbols, expected) << symbols.join(u' ').toStdString();
}

TEST(ModuleFile, CarriesItsVersionResource)
{
    QFile file(QStringLiteral(RARZADU_MODULE_FILE));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    for (const char *entry : {"FileDescription=Detalle Liquidación Comisariato y Bonos", "FileVersion=20.0.3.1",
                              "ProductVersion=20.0.0.0", "ProductName=BrovaN", "LegalTrademarks=BrovaN"}) {
        EXPECT_TRUE(bytes.contains(QByteArray(entry) + '\0')) << entry;
    }
}

TEST_F(ExportsTest, LoadStoresTheSessionAndReturnsTheMainForm)
{
    // The params text has a quoted part in the middle: the quoted part must reach gStParHpv
    // without its quotes, while the words around it, a and b, become the entries of gSlParams.
    BStr protocolo(QStringLiteral("SQLITE")), alias(QStringLiteral("DBBrovan")), server(QStringLiteral("demo.db")),
        user(QStringLiteral("ana")), password(QStringLiteral("s3cret")), company(QStringLiteral("2")),
        params(QStringLiteral("a \"and x = 1\" b")), version(QStringLiteral("20.1;2024-05-01"));
    // The first argument is not the address of any object here, so the load must get by without
    // reading through it.
    const WId handle = loadDll(reinterpret_cast<void *>(0x1234), protocolo.p, alias.p, server.p, user.p, password.p,
                               company.p, params.p, version.p);

    EXPECT_EQ(gStProtocolo, QStringLiteral("SQLITE"));
    EXPECT_EQ(gStAliasCnx, QStringLiteral("DBBrovan"));
    EXPECT_EQ(gStParSrv, QStringLiteral("demo.db"));
    EXPECT_EQ(gStParUsu, QStringLiteral("ana"));
    EXPECT_EQ(gStParPas, QStringLiteral("s3cret"));
    EXPECT_EQ(gStParEmp, QStringLiteral("2"));
    EXPECT_EQ(gSlParams, (QStringList{"a", "b"}));
    EXPECT_EQ(gStParHpv, QStringLiteral("and x = 1"));
    EXPECT_EQ(gStVersionCliente, QStringLiteral("20.1"));
    EXPECT_EQ(gStFechaCliente, QStringLiteral("2024-05-01"));
    EXPECT_EQ(gStServerGUID, QStringLiteral("{A9AC459B-4F18-4960-B882-3B49A2FF0637}"));
    EXPECT_EQ(gStServerName, QStringLiteral("KNmDlict.KNmDlictDmr"));
    EXPECT_EQ(gStServerGUIDNet, QStringLiteral("{7EACC0EE-DEB4-4856-B2A3-EC69F4CA24AD}"));
    EXPECT_EQ(gStServerNameNet, QStringLiteral("KNmDlictBD.KNmDlict"));
    EXPECT_EQ(gStPublicKeyToken, QStringLiteral("7d1f0c93b8e5a204"));
    // The caller's strings stay the caller's.
    EXPECT_EQ(BStrToQString(params.p), QStringLiteral("a \"and x = 1\" b"));

    // The handle is that of the main form, the form the resizes act on.
    QWidget *form = QWidget::find(handle);
    // Fatal, because the lines below use the pointer.
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->objectName(), QStringLiteral("frmNmDlict"));
    EXPECT_STREQ(form->metaObject()->className(), "TfrmNmDlict");
    cambiarTamano(640, 480);
    // The size is taken after a first resize, so the next one must change it. The test asks only
    // for a difference, not for exactly 700 by 500.
    const QSize size = form->size();
    cambiarTamano(700, 500);
    EXPECT_NE(form->size(), size) << "the resizes act on the returned form";
}

TEST_F(ExportsTest, VersionAndDateSplitAtTheFirstTwoSemicolons)
{
    struct Case {
        const char16_t *text;
        QString version, date;
    };
    // In the second case the text after the second semicolon is dropped. Blanks around the parts
    // are kept, and a lone ";" gives two empty parts.
    for (const Case &c :
         {Case{u"20.0.3;2024-05-01", "20.0.3", "2024-05-01"}, Case{u"20.0.3;2024-05-01;lost", "20.0.3", "2024-05-01"},
          Case{u"20.0.3", "20.0.3", ""}, Case{u"", "", ""}, Case{u" 20 ; 01 ", " 20 ", " 01 "}, Case{u";", "", ""}}) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        // The old value shows that a text with no semicolon, such as "20.0.3", clears the date and
        // does not leave the previous one standing.
        gStFechaCliente = QStringLiteral("from before");
        LoadW(u"", c.text);
        EXPECT_EQ(gStVersionCliente, c.version);
        EXPECT_EQ(gStFechaCliente, c.date);
        unloadDll();
    }
}

TEST_F(ExportsTest, BlankExtraParametersAreKeptAndNotSplit)
{
    // The list is filled beforehand because an untouched list and one emptied by the load would
    // otherwise look alike.
    gSlParams = QStringList{"kept"};
    LoadW(u"   ", u"1;2");
    EXPECT_EQ(gStParHpv, QStringLiteral("   "));
    EXPECT_EQ(gSlParams, QStringList{"kept"});
}

TEST_F(ExportsTest, NullTextsCountAsEmpty)
{
    gStParUsu = QStringLiteral("before");
    gSlParams = QStringList{"kept"};
    const WId fromBStr = loadDll(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(QWidget::find(fromBStr), nullptr);
    for (const QString *global : {&gStProtocolo, &gStAliasCnx, &gStParSrv, &gStParUsu, &gStParPas, &gStParEmp,
                                  &gStParHpv, &gStVersionCliente, &gStFechaCliente})
        EXPECT_TRUE(global->isEmpty());
    // Unlike the single texts, the list is not cleared by null parameters: it keeps its earlier
    // entries.
    EXPECT_EQ(gSlParams, QStringList{"kept"});
    unloadDll();

    gStParUsu = QStringLiteral("before");
    const WId fromW = loadDllW(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(QWidget::find(fromW), nullptr);
    EXPECT_TRUE(gStParUsu.isEmpty());
}

TEST_F(ExportsTest, UnloadFreesTheFormOnceAndLaterCallsDoNothing)
{
    // QPointer turns null when the widget is destroyed. No events are processed before the check,
    // so the form has to be deleted inside the unload call itself, not by a deferred delete.
    QPointer<QWidget> form = QWidget::find(LoadW(u"", u""));
    ASSERT_FALSE(form.isNull());
    unloadDll();
    EXPECT_TRUE(form.isNull());
    unloadDll();
    cambiarAltura(300);
    cambiarTamano(300, 200);
    // The text "abc" is no number, so any attempt to convert it would raise EConvertError. The
    // count of 1 afterwards shows that the call kept no reference.
    char16_t *word = RtlNewString(QStringLiteral("abc"));
    EXPECT_NO_THROW(cambiarTamanoW(word, word)) << "nothing is converted while nothing is loaded";
    EXPECT_EQ(RtlRefCount(word), 1);
    RtlRelease(word);
    // The host globals keep their values after the unload.
    EXPECT_EQ(gStParUsu, QStringLiteral("demo"));
}

TEST_F(ExportsTest, CambiarTamanoWConvertsBothTextsBeforeResizing)
{
    QWidget *form = QWidget::find(LoadW(u"", u""));
    ASSERT_NE(form, nullptr);
    cambiarTamano(640, 480);
    const QSize before = form->size();

    struct Case {
        QString width, height;
        const char *error; // null: converts
    };
    // The first case has a good width and a bad height, so it would catch a width applied before
    // the height is read. A trailing blank is refused, and 2147483648 is one more than a 32-bit
    // signed integer holds.
    for (const Case &c : {Case{"700", "abc", "'abc' no es un número entero válido"},
                          Case{"abc", "500", "'abc' no es un número entero válido"},
                          Case{"700", "", "'' no es un número entero válido"},
                          Case{"700", "50 ", "'50 ' no es un número entero válido"},
                          Case{"700", "2147483648", "'2147483648' no es un número entero válido"},
                          Case{"700", "1e3", "'1e3' no es un número entero válido"},
                          Case{"700", "5.0", "'5.0' no es un número entero válido"}}) {
        SCOPED_TRACE((c.width + u'|' + c.height).toStdString());
        char16_t *width = RtlNewString(c.width);
        char16_t *height = RtlNewString(c.height);
        // The exception leaves the module and is caught here by its type, so both sides must share
        // one EConvertError class. The explicit try also lets the message be compared.
        try {
            cambiarTamanoW(width, height);
            ADD_FAILURE() << "no conversion error";
        } catch (const EConvertError &error) {
            EXPECT_EQ(error.Message(), QString::fromUtf8(c.error));
        }
        EXPECT_EQ(form->size(), before) << "no size is applied";
        // The references taken for the call are given back, the exception notwithstanding.
        EXPECT_EQ(RtlRefCount(width), width ? 1 : 0);
        // The conditional allows for an empty text being represented by a null pointer, which has
        // no count: the case with height "" then expects 0.
        EXPECT_EQ(RtlRefCount(height), height ? 1 : 0);
        RtlRelease(width);
        RtlRelease(height);
    }

    // Whole numbers, with leading blanks and a sign as the runtime reads them, act as CambiarTamano.
    char16_t *width = RtlNewString(QStringLiteral(" +720"));
    char16_t *height = RtlNewString(QStringLiteral("510"));
    cambiarTamanoW(width, height);
    const QSize viaTexts = form->size();
    EXPECT_EQ(RtlRefCount(width), 1);
    RtlRelease(width);
    RtlRelease(height);
    // Going back to 640 by 480 first makes the numeric call do a real resize; otherwise the form
    // would already have the size being compared.
    cambiarTamano(640, 480);
    cambiarTamano(720, 510);
    EXPECT_EQ(form->size(), viaTexts);
    // Without this check, two calls that both did nothing would pass the comparison above.
    EXPECT_NE(viaTexts, before);
}

TEST_F(ExportsTest, ManyLoadsAndUnloads)
{
    for (int i = 0; i < 200; ++i) {
        QPointer<QWidget> form = QWidget::find(LoadW(u"x \"AND y\"", u"1;2"));
        ASSERT_FALSE(form.isNull()) << "cycle " << i;
        unloadDll();
        ASSERT_TRUE(form.isNull()) << "cycle " << i;
    }
    // One entry after 200 loads shows that each load replaces the list and does not add to it. The
    // quoted "AND y" is not among the entries.
    EXPECT_EQ(gSlParams, QStringList{"x"});
}

} // namespace
