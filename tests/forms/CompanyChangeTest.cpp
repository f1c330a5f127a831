// The company change: the base form's change first, then the program entries of KBiEmple asked
// from the application server with the credential text, and the identification label turned
// into an information link keyed by the employee code.

#include "FormFixture.h"

#include "DNmDlict.h"
#include "Exceptions.h"
#include "KNmDlictDmr.h"
#include "SClientDataSet.h"
#include "TApplication.h"
#include "TKInfoAyuda.h"
#include "UNmDlict.h"
#include "Ugnnorma.h"

#include <QComboBox>
#include <QLabel>
#include <functional>

namespace {

// The real application server with BuscarPathProgramaArreglo recorded and, when Answer is set,
// answered by the test instead.
struct RecordedCall {
    // A copy taken on entry, so later writes to the live arguments do not show up here.
    QVariantList args; // as the server received them
};
// File scope because the registered factory builds the server and the tests never hold a pointer
// to it. Each test starts with this list empty, and the module's load then adds the first call.
QList<RecordedCall> gCalls;
// Empty means the real server answers. When set, it edits the argument list in place, and those
// edits are the reply the form sees, since Invoke takes the list by reference.
std::function<void(QVariantList &args)> gAnswer;

// Wraps a real KNmDlictDmr instead of faking one: providers and all other methods pass straight
// through, so the form still loads and reads its demo data while one exchange is observed.
class RecordingServer : public IAppServer {
public:
    explicit RecordingServer(const TSessionInfo &session) : m_real(std::make_unique<KNmDlictDmr>(session)) {}
    IProvider *Provider(const QString &name) override { return m_real->Provider(name); }
    QVariant Invoke(const QString &method, QVariantList &args) override
    {
        if (method.compare(u"BuscarPathProgramaArreglo", Qt::CaseInsensitive) != 0)
            return m_real->Invoke(method, args);
        // Recorded before any answer runs, so the entry holds the request as sent. With
        // AnswerWith, for example, the recorded args[4] stays invalid although the caller gets a
        // filled one. A call whose answer throws is recorded too.
        gCalls.append({args});
        if (gAnswer) {
            gAnswer(args);
            return true;
        }
        return m_real->Invoke(method, args);
    }

private:
    std::unique_ptr<KNmDlictDmr> m_real;
};

class CompanyChangeTest : public FormTest {
protected:
    void SetUp() override
    {
        // Both globals are reset before the base SetUp, because loading the module already
        // performs one exchange and that call has to be the only one in the list.
        gCalls.clear();
        gAnswer = nullptr;
        EnsureKNmDlictServerRegistered();
        // Takes the regular server's name, and does so before FormTest::SetUp loads the module, so
        // that the form's connection gets the recording wrapper.
        TAppServerRegistry::Register(KNmDlictDmr::ServerName,
                                     [](const TSessionInfo &session) -> std::unique_ptr<IAppServer> {
                                         return std::make_unique<RecordingServer>(session);
                                     });
        FormTest::SetUp();
    }
    void TearDown() override
    {
        // The form is unloaded first, while the recording server is still the registered one. Only
        // then does the regular server return to the registry, for the tests of other fixtures in
        // the same process.
        FormTest::TearDown();
        RegisterKNmDlictServer();
        gAnswer = nullptr;
        gCalls.clear();
    }
    // What the base form does on a change of company: the handler inside the guard.
    bool ChangeCompany()
    {
        // Guard turns an exception from the handler into a false result and a message that lands
        // in recorder->errors. Tests read true as a completed exchange.
        return TApplication::Instance()->Guard([] { frmNmDlict->cmbEmpresaChange(frmNmDlict); });
    }
    QStringList Entries() const { return frmNmDlict->KInfoAyuda1->Entradas(frmNmDlict->lblIdentificacion); }
    static void AnswerWith(const QVariant &answer)
    {
        // The answer is captured by value because the lambda runs long after this function has
        // returned. Index 4 is the slot the server fills with its reply.
        gAnswer = [answer](QVariantList &args) { args[4] = answer; };
    }
};

TEST_F(CompanyChangeTest, AtLoadTheServerGivesTheEntriesAndTheLabelBecomesALink)
{
    // The test triggers nothing itself: this one call was made by the module's load in SetUp.
    ASSERT_EQ(gCalls.size(), 1);
    const QVariantList &args = gCalls.first().args;
    ASSERT_EQ(args.size(), 5);
    EXPECT_EQ(args[0].typeId(), QMetaType::QVariantList);
    EXPECT_EQ(args[0].toList(), QVariantList{QStringLiteral("\"KBiEmple\"")});
    // The double quotes are part of the text sent: eight letters plus two quotes make 10.
    EXPECT_EQ(args[0].toList().value(0).toString().size(), 10);
    // User, blank, password, blank, then company and user type with nothing between them: company
    // 1 and type A end the text as "1A".
    EXPECT_EQ(args[1].toString(), QStringLiteral("DEMO ") + TestDemoPassword() + QStringLiteral(" 1A"));
    EXPECT_EQ(args[2].toString(), QStringLiteral("A"));
    EXPECT_EQ(args[3].toString(), QStringLiteral("DEMO"));
    // The reply slot goes out without a value.
    EXPECT_FALSE(args[4].isValid());

    QLabel *label = frmNmDlict->lblIdentificacion;
    EXPECT_TRUE(frmNmDlict->KInfoAyuda1->Registrada(label));
    EXPECT_EQ(Entries(), (QStringList{"KBiEmple", "Hoja de vida del empleado", "BiEmple/KBiEmple.vqmx"}));
    EXPECT_EQ(frmNmDlict->KInfoAyuda1->Llave(label).campo, QStringLiteral("COD_EMPL"));
    EXPECT_EQ(frmNmDlict->KInfoAyuda1->Llave(label).columna, QStringLiteral("COD_EMPL"));
    // What the server wrote into the two globals by reference is kept.
    EXPECT_EQ(gStTipoUsuario, QStringLiteral("A"));
    EXPECT_EQ(gStCodiUsua, QStringLiteral("DEMO"));
}

TEST_F(CompanyChangeTest, TheCredentialTextKeepsItsBlanksWhateverTheGlobalsHold)
{
    struct Case {
        QString user, password, company, type, expected;
    };
    // The two blanks stay even when the parts around them are empty. User U, no password, company
    // 12 and no type give U, blank, nothing, blank, 12: "U  12" with two blanks. Four empty parts
    // leave just the two blanks.
    const QList<Case> cases = {
        {"DEMO", "clave", "1", "A", "DEMO clave 1A"},
        {"", "", "", "", "  "},
        {"U", "", "12", "", "U  12"},
        {"", "p w", "", "C", " p w C"},
        {"ana", "x", "", "T", "ana x T"},
    };
    // A canned answer keeps these made-up credentials from reaching the real server, which would
    // refuse them and make ChangeCompany return false.
    AnswerWith(QVariantList{QString()});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        // Emptied each round, so that index 0 is this round's call. The globals changed below need
        // no restoring, because FormTest::SetUp assigns them again for the next test.
        gCalls.clear();
        gStCodiUsua = c.user;
        gStPassUsua = c.password;
        gStCodiEmpr = c.company;
        gStTipoUsuario = c.type;
        ASSERT_TRUE(ChangeCompany());
        ASSERT_EQ(gCalls.size(), 1);
        EXPECT_EQ(gCalls[0].args[1].toString(), c.expected);
        EXPECT_EQ(gCalls[0].args[2].toString(), c.type);
        EXPECT_EQ(gCalls[0].args[3].toString(), c.user);
    }
}

TEST_F(CompanyChangeTest, TheServerWritesTheUserTypeAndCodeBack)
{
    // Emptied first, so the values checked at the end can only have come from the server's writes
    // to args[2] and args[3].
    gStCodiUsua.clear();
    gStTipoUsuario.clear();
    gAnswer = [](QVariantList &args) {
        args[2] = QStringLiteral("T");
        args[3] = QStringLiteral("USR");
        args[4] = QVariantList{QStringLiteral("uno")};
    };
    ASSERT_TRUE(ChangeCompany());
    EXPECT_EQ(gStTipoUsuario, QStringLiteral("T"));
    EXPECT_EQ(gStCodiUsua, QStringLiteral("USR"));
    EXPECT_EQ(Entries(), QStringList{"uno"});
}

TEST_F(CompanyChangeTest, TheAnswerIsReadAsCommaText)
{
    // Outside quotes a blank separates entries just as a comma does, so "a b,c" gives three.
    // Inside quotes both are kept, and a doubled quote stands for one: the fourth text yields the
    // entry dice "hola" and then fin.
    const QList<std::pair<QString, QStringList>> cases = {
        {"", {}},
        {"a b,c", {"a", "b", "c"}},
        {"\"a b\",\"c,d\"", {"a b", "c,d"}},
        {"\"dice \"\"hola\"\"\" fin", {"dice \"hola\"", "fin"}},
        {"KBiEmple,\"Hoja de vida\",BiEmple/KBiEmple.vqmx", {"KBiEmple", "Hoja de vida", "BiEmple/KBiEmple.vqmx"}},
    };
    for (const auto &[text, entries] : cases) {
        SCOPED_TRACE(text.toStdString());
        // The second element is there to show that only the first one of the array is parsed.
        AnswerWith(QVariantList{text, QStringLiteral("not read")});
        ASSERT_TRUE(ChangeCompany());
        EXPECT_EQ(Entries(), entries);
        // The label is registered and keyed even with no entries.
        EXPECT_TRUE(frmNmDlict->KInfoAyuda1->Registrada(frmNmDlict->lblIdentificacion));
        EXPECT_EQ(frmNmDlict->KInfoAyuda1->Llave(frmNmDlict->lblIdentificacion).campo, QStringLiteral("COD_EMPL"));
    }
    EXPECT_TRUE(recorder->errors.isEmpty()) << recorder->errors.join('\n').toStdString();
}

TEST_F(CompanyChangeTest, AFailureLeavesTheLastLinkAndNeverShowsTheCredential)
{
    // Sets a known link first, so that each failure below can be checked for leaving exactly this
    // entry in place.
    AnswerWith(QVariantList{QStringLiteral("previa")});
    ASSERT_TRUE(ChangeCompany());
    ASSERT_EQ(Entries(), QStringList{"previa"});
    // Has no effect on the canned answers, which ignore the credential. It matters for the last
    // exchange, where the real server checks it.
    gStPassUsua = QStringLiteral("s3creta-clave");

    struct Case {
        const char *what;
        std::function<void(QVariantList &)> answer;
        QString message;
    };
    // A plain text and an untouched reply slot are both refused with the same message, since
    // neither is an array. An exception thrown by the server reaches the user with its own text.
    const QList<Case> cases = {
        {"not an array", [](QVariantList &args) { args[4] = QStringLiteral("uno,dos"); },
         QStringLiteral("La respuesta del servidor no es un arreglo")},
        {"nothing", [](QVariantList &) {}, QStringLiteral("La respuesta del servidor no es un arreglo")},
        {"server error", [](QVariantList &) { throw EDatabaseError(QStringLiteral("Credencial no válida")); },
         QStringLiteral("Credencial no válida")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        recorder->Clear();
        gAnswer = c.answer;
        EXPECT_FALSE(ChangeCompany());
        EXPECT_EQ(recorder->errors, QStringList{c.message});
        EXPECT_EQ(Entries(), QStringList{"previa"});
        // The base form's change stands: the records were read again.
        EXPECT_TRUE(Records()->Active());
    }
    // The real server refuses a wrong password; the password appears nowhere.
    gAnswer = nullptr;
    recorder->Clear();
    EXPECT_FALSE(ChangeCompany());
    ASSERT_EQ(recorder->errors.size(), 1);
    // Searches for a fragment of the password, so a message that quotes only part of it fails as
    // well.
    for (const QString &text : recorder->errors + recorder->messages)
        EXPECT_FALSE(text.contains(QStringLiteral("s3creta"))) << text.toStdString();
    EXPECT_EQ(Entries(), QStringList{"previa"});
}

TEST_F(CompanyChangeTest, ChoosingAnotherCompanyRepeatsTheExchange)
{
    QComboBox *companies = frmNmDlict->cmbEmpresa;
    // Looks up the position by company code, because the combo's index and the code need not
    // agree.
    const int other = companies->findData(2);
    ASSERT_GE(other, 0);
    AnswerWith(QVariantList{QStringLiteral("\"Programa de la empresa 2\"")});
    // Drops the call made at load, so that the count of one below belongs to the choice alone.
    gCalls.clear();
    // Goes through the combo box as a user does, instead of calling the handler as ChangeCompany
    // does, so the signal wiring is covered too.
    ChooseWithMouse(companies, companies->itemText(other));
    EXPECT_EQ(TApplication::Instance()->Tag, 2);
    EXPECT_EQ(frmNmDlict->getInCodEmpr(), 2);
    EXPECT_EQ(gCalls.size(), 1);
    EXPECT_EQ(Entries(), QStringList{"Programa de la empresa 2"});
    EXPECT_TRUE(recorder->errors.isEmpty()) << recorder->errors.join('\n').toStdString();
}

} // namespace
