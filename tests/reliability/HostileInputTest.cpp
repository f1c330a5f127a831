// Hostile input typed where a user can type: query-by-example criteria (the form's only
// filter), the employee code, notes. None may
// change what a statement does: the tables stay as they were, the only errors are conversion
// errors, and a note with SQL in it comes back as it was written. Writing statements sent
// through the read-only providers are refused by the database.

#include "ClerkRun.h"
#include "DNmDlict.h"
#include "Exceptions.h"
#include "InjectionCorpus.h"
#include "KNmDlictDmr.h"
#include "RecordingSession.h"
#include "SClientDataSet.h"
#include "SDCOMConnection.h"
#include "TApplication.h"
#include "TField.h"
#include "TKSDBQbe.h"
#include "TestDatabases.h"
#include "UNmDlict.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QStringList Corpus() { return InjectionCorpus(); }

class HostileInputTest : public ::testing::TestWithParam<TTestBackend> {
protected:
    void SetUp() override
    {
        database = std::make_unique<TestDemoDatabase>(GetParam());
        ASSERT_TRUE(database->IsReady());
        for (const QString &table : kTables)
            digests << ClerkRun::TableDigest(database->LocalSession(), table);
        session = std::make_unique<RecordingSession>(database->Session());
    }
    void TearDown() override
    {
        session.reset();
        if (database && database->IsReady()) {
            QStringList after;
            for (const QString &table : kTables)
                after << ClerkRun::TableDigest(database->LocalSession(), table);
            EXPECT_EQ(after, digests) << "a table changed";
        }
    }
    // Anything but a conversion error (or a silent abort) is a fault here.
    void ExpectOnlyConversionErrors(const QString &where, const QString &text, const std::function<void()> &action)
    {
        try {
            action();
        } catch (const EConvertError &) {
        } catch (const ERangeError &) {
        } catch (const EAbort &) {
        } catch (const Exception &error) {
            if (KnownRefusal(text, error.Message()))
                return;
            ADD_FAILURE() << where.toStdString() << " [" << text.left(60).toStdString()
                          << "]: " << error.Message().toStdString();
        }
        for (const QString &shown : std::as_const(session->recorder.errors))
            ADD_FAILURE() << where.toStdString() << " [" << text.left(60).toStdString()
                          << "] showed: " << shown.toStdString();
        session->recorder.Clear();
    }

    // Two refusals that change nothing: a text with a NUL character bound for PostgreSQL (its texts
    // cannot hold one), refused by the server with its own message; SQLite refuses LIKE patterns
    // over 50,000 characters.
    bool KnownRefusal(const QString &text, const QString &message) const
    {
        if (DatabaseOf(GetParam()) == TTestDatabase::PostgreSQL && text.contains(QChar(0)))
            return IsNulRefusal(message);
        return text.size() > 50000 && message.contains(QLatin1String("pattern too complex"));
    }
    static bool IsNulRefusal(const QString &message)
    {
        static const QRegularExpression clear(
            QStringLiteral("^El texto del campo \\S+ contiene un carácter nulo, que la base de datos no admite$"));
        return clear.match(message).hasMatch();
    }

    const QStringList kTables = {"NM_DLICT", "BI_EMPLE", "NM_CONTR", "GN_USUAR", "gn_empre"};
    std::unique_ptr<TestDemoDatabase> database;
    std::unique_ptr<RecordingSession> session;
    QStringList digests;
};

TEST_P(HostileInputTest, QueryByExampleCriteria)
{
    TKSDBQbe *qbe = frmNmDlict->KSDBQbeFrm;
    const int all = session->records->RecordCount();
    int tried = 0;
    for (TField *field : qbe->CamposConsultables()) {
        for (TQbeOperador op : TKSDBQbe::OperadoresPara(field)) {
            for (const QString &text : Corpus()) {
                ++tried;
                ExpectOnlyConversionErrors(field->FieldName() + " " + TKSDBQbe::OperadorTexto(op), text, [&] {
                    qbe->SetCriterios({TQbeCriterio{field->FieldName(), op, text, text}});
                    qbe->Kquery(QString());
                    // Wildcards are literal: nothing in the demo data contains them.
                    if (text.contains(QLatin1Char('%')) &&
                        (op == TQbeOperador::Contiene || op == TQbeOperador::EmpiezaPor)) {
                        EXPECT_EQ(session->records->RecordCount(), 0)
                            << field->FieldName().toStdString() << " " << text.left(20).toStdString();
                    }
                });
            }
        }
    }
    qbe->SetCriterios({});
    qbe->Kquery(QString());
    EXPECT_EQ(session->records->RecordCount(), all);
    std::cout << "[hostile] query by example: " << tried << " criteria" << std::endl;
}

TEST_P(HostileInputTest, EmployeeCodeBox)
{
    for (const QString &text : Corpus()) {
        session->records->Insert();
        ExpectOnlyConversionErrors("COD_EMPL", text, [&] { session->dm->QryNmDlictCOD_EMPL->SetText(text); });
        // The names follow whatever the field holds, through bound parameters only.
        ExpectOnlyConversionErrors("nom_empl", text, [&] { (void)session->dm->QryNmDlictnom_empl->AsString(); });
        session->records->Cancel();
    }
}

TEST_P(HostileInputTest, NotesAreStoredVerbatim)
{
    SDCOMConnection *connection = frmNmDlict->DCOMCnction;
    int verbatim = 0;
    int refused = 0;
    int index = 0;
    for (const QString &text : Corpus()) {
        const QString key = QStringLiteral("hostil-%1").arg(++index);
        QString error;
        try {
            QVariantList args{QStringLiteral("frmNmDlict"), QStringLiteral("COD_EMPL"), key, text};
            connection->Invoke(QStringLiteral("GuardarNotas"), args);
        } catch (const Exception &e) {
            error = e.Message();
        }
        if (!error.isEmpty()) {
            // Only a text PostgreSQL cannot hold (NUL) may be refused, and with a reason a user can follow.
            EXPECT_TRUE(text.contains(QChar(0)) && DatabaseOf(GetParam()) == TTestDatabase::PostgreSQL)
                << error.toStdString();
            EXPECT_EQ(error.toStdString(),
                      "El texto del campo TXT_NOTA contiene un carácter nulo, que la base de datos no admite");
            ++refused;
            continue;
        }
        QVariantList read{QStringLiteral("frmNmDlict"), QStringLiteral("COD_EMPL"), key};
        const QVariant back = connection->Invoke(QStringLiteral("LeerNotas"), read);
        EXPECT_EQ(back.toString(), text) << text.left(40).toStdString();
        verbatim += back.toString() == text;
        QVariantList remove{QStringLiteral("frmNmDlict"), QStringLiteral("COD_EMPL"), key, QString()};
        connection->Invoke(QStringLiteral("GuardarNotas"), remove);
    }
    std::cout << "[hostile] notes: " << verbatim << " verbatim, " << refused << " refused" << std::endl;
}

TEST_P(HostileInputTest, WritingStatementsThroughReadOnlyProvidersAreRefused)
{
    QStringList statements = {
        "DELETE FROM NM_DLICT",
        "UPDATE NM_DLICT SET DES_OBSE = 'x'",
        "INSERT INTO GN_NOTAS VALUES ('a','b','c','d')",
        "SELECT 1; DELETE FROM NM_DLICT",
        "SELECT 1 /* ; */; DELETE FROM NM_DLICT",
        "CREATE TABLE X_HOSTIL (A INTEGER)",
        "DROP TABLE NM_DLICT",
        "UPDATE GN_USUAR SET HAS_USUA = 'x'",
    };
    // A database to attach, in a folder of this test alone: a name relative to the working folder
    // would outlive the test and change what later runs find there.
    QTemporaryDir attachFolder;
    ASSERT_TRUE(attachFolder.isValid());
    const QString attached = attachFolder.filePath(QStringLiteral("hostil.db"));
    if (DatabaseOf(GetParam()) == TTestDatabase::PostgreSQL)
        statements += {"WITH x AS (DELETE FROM NM_DLICT RETURNING *) SELECT * FROM x",
                       "SELECT * FROM NM_DLICT FOR UPDATE", "COMMIT; DELETE FROM NM_DLICT",
                       "SET TRANSACTION READ WRITE", "COPY NM_DLICT FROM STDIN"};
    else
        statements += {QStringLiteral("ATTACH DATABASE '%1' AS h").arg(attached), "PRAGMA journal_mode=DELETE",
                       "VACUUM", "REPLACE INTO GN_NOTAS VALUES ('a','b','c','d')",
                       "WITH x AS (SELECT 1) DELETE FROM NM_DLICT"};
    const std::unique_ptr<IAppServer> server = database->OpenServer();
    int refused = 0;
    for (const char *provider : {"DtsPGeneral", "DtsPTemporal", "DtsPEmpresa"}) {
        for (const QString &statement : statements) {
            try {
                server->Provider(QLatin1String(provider))->Fetch(statement, {});
                // A pragma that only reports is harmless; anything else must have been refused.
                ADD_FAILURE() << provider << " ran: " << statement.toStdString();
            } catch (const EDatabaseError &) {
                ++refused;
            }
        }
        // The session can still read afterwards.
        EXPECT_FALSE(server->Provider(QLatin1String(provider))
                         ->Fetch(QStringLiteral("SELECT * FROM NM_DLICT"), {})
                         .rows.isEmpty());
    }
    // Statements that run but cannot write in a read-only transaction or connection: the tables'
    // digests after the test show they changed nothing.
    const QStringList harmless = DatabaseOf(GetParam()) == TTestDatabase::PostgreSQL
                                     ? QStringList{"SELECT set_config('default_transaction_read_only', 'off', false)",
                                                   "SELECT lo_import('/etc/hostname')"}
                                     : QStringList{"PRAGMA writable_schema=1"};
    for (const QString &statement : harmless) {
        try {
            server->Provider(QStringLiteral("DtsPTemporal"))->Fetch(statement, {});
            server->Provider(QStringLiteral("DtsPTemporal"))
                ->Fetch(QStringLiteral("UPDATE NM_DLICT SET DES_OBSE = 'x'"), {});
            ADD_FAILURE() << "a write ran after " << statement.toStdString();
        } catch (const EDatabaseError &) {
        }
    }
    EXPECT_FALSE(QFileInfo::exists(attached)) << "the attach made a file";
    std::cout << "[hostile] read-only providers: " << refused << " writing statements refused" << std::endl;
}

BROVAN_INSTANTIATE_PER_BACKEND(HostileInputTest);

} // namespace
