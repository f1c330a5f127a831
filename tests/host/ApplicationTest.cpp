#include "TApplication.h"
#include "TestSupport.h"

#include <QObject>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

struct Probe;
Probe *gProbe = nullptr;
const Probe *seenDuringConstruction = nullptr;
bool afterConstructionRan = false;

struct Probe : QObject {
    explicit Probe(bool fail)
    {
        seenDuringConstruction = gProbe; // handlers running now reach the object through its variable
        if (fail)
            throw EDatabaseError(QStringLiteral("construcción fallida"));
    }
};

struct ProbeWithCreate : QObject {
    explicit ProbeWithCreate(bool fail) : fail(fail) {}
    void AfterConstruction()
    {
        afterConstructionRan = true;
        if (fail)
            throw EDatabaseError(QStringLiteral("FormCreate fallido"));
    }
    bool fail;
};

TEST(Application, CreateFormSetsTheVariableBeforeConstructionAndEmptiesItOnFailure)
{
    auto *app = TApplication::Instance();
    app->CreateForm(gProbe, false);
    EXPECT_EQ(seenDuringConstruction, gProbe);
    EXPECT_TRUE(app->Owns(gProbe));
    delete gProbe;
    EXPECT_FALSE(app->Owns(gProbe)) << "an object freed by its creator leaves the application's list";
    gProbe = nullptr;

    EXPECT_THROW(app->CreateForm(gProbe, true), EDatabaseError);
    EXPECT_EQ(gProbe, nullptr);

    ProbeWithCreate *form = nullptr;
    EXPECT_THROW(app->CreateForm(form, true), EDatabaseError);
    EXPECT_TRUE(afterConstructionRan);
    EXPECT_EQ(form, nullptr);
}

// The hook hears of each creation by class name once the variable is set; when it throws, the
// creation fails as a throwing constructor would.
TEST(Application, CreateFormReportsEachCreationToItsHook)
{
    auto *app = TApplication::Instance();
    QStringList reported;
    QTimer *timer = nullptr;
    bool variableSet = false;
    app->OnCreateForm = [&](const char *className) {
        reported << QString::fromLatin1(className);
        variableSet = timer != nullptr;
    };
    app->CreateForm(timer);
    EXPECT_EQ(reported, QStringList{QStringLiteral("QTimer")});
    EXPECT_TRUE(variableSet);
    EXPECT_TRUE(app->Owns(timer));
    delete timer;
    timer = nullptr;

    app->OnCreateForm = [](const char *) { throw EDatabaseError(QStringLiteral("creación rechazada")); };
    EXPECT_THROW(app->CreateForm(timer), EDatabaseError);
    EXPECT_EQ(timer, nullptr);
    app->OnCreateForm = nullptr;
}

TEST(Application, GuardShowsErrorsAndStaysSilentOnAbort)
{
    MessageRecorder recorder;
    auto *app = TApplication::Instance();
    EXPECT_FALSE(app->Guard([] { throw EConvertError(QStringLiteral("'x' is not a valid integer value")); }));
    EXPECT_FALSE(app->Guard([] { throw EAbort(); }));
    EXPECT_TRUE(app->Guard([] {}));
    EXPECT_EQ(recorder.errors, QStringList({QStringLiteral("'x' is not a valid integer value")}));
}

} // namespace
