/*
 * Covers three jobs of the application object: creating forms through a caller's variable,
 * guarding a call against exceptions, and showing errors and questions in modal boxes. The
 * creation tests use small probe objects that note what they can see at each stage and throw on
 * request, so both the order of the steps and the undoing of a failure can be checked. All tests
 * work on the one object that TApplication::Instance() returns, so whatever a test sets on it,
 * such as Title or OnCreateForm, has to be put back before the test ends.
 */
#include "TApplication.h"
#include "TestSupport.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QObject>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Declared ahead because the constructor of Probe reads gProbe, which therefore has to exist
// before the struct is defined.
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
    // QObject has no such method to override, so the caller has to reach it through the concrete
    // type. The object is complete when this throws: the language does not undo it as it does
    // after a throwing constructor, and emptying the variable is left to CreateForm.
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
    // delete leaves the old address in the variable, so it is emptied by hand before the failing
    // creation starts.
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
    // The lambda holds references to locals of this test, so it must not stay installed once the
    // test is over.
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
    // The application object outlives the test: a hook left here would refuse each CreateForm of
    // the tests that run after it.
    app->OnCreateForm = nullptr;
}

TEST(Application, GuardShowsErrorsAndStaysSilentOnAbort)
{
    MessageRecorder recorder;
    auto *app = TApplication::Instance();
    EXPECT_FALSE(app->Guard([] { throw EConvertError(QStringLiteral("'x' is not a valid integer value")); }));
    // An abort counts as a failure, so the answer is false as for the error before it, but it adds
    // no text: two failures leave one entry in recorder.errors.
    EXPECT_FALSE(app->Guard([] { throw EAbort(); }));
    EXPECT_TRUE(app->Guard([] {}));
    EXPECT_EQ(recorder.errors, QStringList({QStringLiteral("'x' is not a valid integer value")}));
}

// Without a display of the host's, the errors and message boxes are modal windows of the
// application like any other: a real box with Qt's Spanish buttons, captioned with the
// application's title, whose button chosen is the answer; a box closed without one refuses.
TEST(Application, ErrorsAndMessageBoxesAreModalWindows)
{
    auto *app = TApplication::Instance();
    const QString savedTitle = app->Title;
    app->Title = QStringLiteral("BrovaN");
    ModalDriver modal;
    const struct {
        TApplication::MessageButtons buttons;
        QMessageBox::StandardButton click; // NoButton: closed without one
        QStringList captions;              // of its buttons, in its order
        int answer;
    } cases[] = {
        {TApplication::mbOK, QMessageBox::Ok, {"Aceptar"}, TApplication::mrOk},
        {TApplication::mbOKCancel, QMessageBox::Ok, {"Aceptar", "Cancelar"}, TApplication::mrOk},
        {TApplication::mbOKCancel, QMessageBox::Cancel, {"Aceptar", "Cancelar"}, TApplication::mrCancel},
        {TApplication::mbOKCancel, QMessageBox::NoButton, {"Aceptar", "Cancelar"}, TApplication::mrCancel},
        {TApplication::mbYesNo, QMessageBox::Yes, {"Sí", "No"}, TApplication::mrYes},
        {TApplication::mbYesNo, QMessageBox::No, {"Sí", "No"}, TApplication::mrNo},
        {TApplication::mbYesNo, QMessageBox::NoButton, {"Sí", "No"}, TApplication::mrNo},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.captions.join(u'/').toStdString() + " " + std::to_string(c.click));
        QStringList seen;
        // Registered again in each turn because it captures this turn's c and seen by reference.
        modal.On<QMessageBox>([&](QMessageBox *box) {
            seen << box->objectName() << box->windowTitle() << box->text();
            QStringList captions;
            // Qt marks a button's shortcut letter with an ampersand inside the caption, which
            // would spoil the comparison.
            for (QAbstractButton *button : box->buttons())
                captions << button->text().remove(u'&');
            // Both lists are sorted, so the captions are compared as a set; QMessageBox lays its
            // buttons out by the conventions of the platform.
            captions.sort();
            QStringList expected = c.captions;
            expected.sort();
            EXPECT_EQ(captions, expected);
            // With NoButton nothing is clicked, and the call must give the refusing answer of its
            // pair: mrCancel for OK and Cancel, mrNo for Yes and No.
            if (c.click != QMessageBox::NoButton)
                box->button(c.click)->click();
        });
        EXPECT_EQ(app->ShowMessageBox(QStringLiteral("¿Seguir?"), QString(), c.buttons), c.answer);
        EXPECT_EQ(seen, (QStringList{"dlgMensaje", "BrovaN", "¿Seguir?"}));
    }

    QStringList seen;
    modal.On<QMessageBox>([&](QMessageBox *box) {
        seen << box->objectName() << box->windowTitle() << box->text();
        EXPECT_EQ(box->icon(), box->objectName() == u"dlgError" ? QMessageBox::Critical : QMessageBox::Information);
    });
    // A caption passed by the caller wins over the application's title: this box shows Nómina,
    // while the error after it shows BrovaN.
    app->ShowMessageBox(QStringLiteral("Hecho"), QStringLiteral("Nómina"));
    app->ShowError(QStringLiteral("No se pudo guardar"));
    EXPECT_EQ(seen, (QStringList{"dlgMensaje", "Nómina", "Hecho", "dlgError", "BrovaN", "No se pudo guardar"}));
    app->Title = savedTitle;
}

} // namespace
