#pragma once

#include "BrovanHostGlobal.h"
#include "Exceptions.h"

#include <QCoreApplication>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <functional>
#include <new>
#include <utility>

class QAction;
class QDialog;
class QMenu;
class QWidget;

// The application object that the host and its modules share: it holds the company code in Tag,
// owns the objects created through CreateForm, shows errors and plain messages and runs every
// modal window. Tests replace ErrorDisplay and MessageBox with recorders and answer the modal
// windows through ModalWindow, so that nothing ever waits for a person.
class BROVANHOST_EXPORT TApplication : public QObject {
    Q_OBJECT
public:
    enum MessageButtons { mbOK = 1, mbOKCancel = 2, mbYesNo = 3 };
    enum ModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

    static TApplication *Instance();

    int Tag = 0; // the session's company code
    // The caption of the application's boxes that are given none; empty: the process's name.
    QString Title;

    // Shows an error message (the host's error display).
    std::function<void(const QString &message)> ErrorDisplay;
    // A plain message box; returns the button chosen (ModalResult).
    std::function<int(const QString &text, const QString &caption, MessageButtons buttons)> MessageBox;

    // Answers a modal window in the user's place, when set. A dialog gets it from inside its
    // modal loop, shown as the user would see it; a dialog it leaves open is closed with the
    // result it returns. A popup menu gets it before it is shown; it returns the index of the
    // chosen action among the menu's actions (-1: none).
    std::function<int(QWidget &window)> ModalWindow;

    void ShowError(const QString &message);
    int ShowMessageBox(const QString &text, const QString &caption = QString(), MessageButtons buttons = mbOK);
    void ShowMessage(const QString &text) { ShowMessageBox(text); }
    // Every modal window of the framework and its modules runs through these two, in place of
    // QDialog::exec and QMenu::exec.
    int ExecModal(QDialog &dialog);
    QAction *ExecMenu(QMenu &menu, const QPoint &globalPos);
    // Shows a caught exception: nothing for a silent abort.
    void ShowException(const std::exception &error);

    // Runs a handler that Qt called: any exception is caught and shown, none crosses the Qt frame.
    template <typename F> bool Guard(F &&handler) noexcept
    {
        try {
            std::forward<F>(handler)();
            return true;
        } catch (const std::exception &error) {
            ShowException(error);
        } catch (...) {
            ShowError(QCoreApplication::translate("TApplication", "Unknown error"));
        }
        return false;
    }

    // Told the class name of each object CreateForm makes, once its variable refers to the
    // object and before its constructor runs; what it throws fails that creation as a throwing
    // constructor would. Tests follow the order of creation here.
    std::function<void(const char *className)> OnCreateForm;

    // Creates an object owned by the application. `ref` refers to the object from the moment its
    // memory exists, before the constructor runs, so handlers running during construction reach
    // it through the variable; when the constructor throws, `ref` is emptied and the error goes on.
    // After the constructor, the object's AfterConstruction (where a form runs FormCreate) runs
    // when it has one; when that throws, the object is freed and `ref` emptied as well.
    template <typename T, typename... Args> void CreateForm(T *&ref, Args &&...args)
    {
        void *memory = ::operator new(sizeof(T));
        ref = static_cast<T *>(memory);
        try {
            if (OnCreateForm)
                OnCreateForm(T::staticMetaObject.className());
            new (memory) T(std::forward<Args>(args)...);
        } catch (...) {
            ref = nullptr;
            ::operator delete(memory);
            throw;
        }
        if constexpr (requires(T * object) { object->AfterConstruction(); }) {
            try {
                ref->AfterConstruction();
            } catch (...) {
                T *object = ref;
                ref = nullptr;
                delete object;
                throw;
            }
        }
        Own(ref);
    }

    // Ownership of created objects: released at the application's end unless freed before.
    void Own(QObject *object);
    void Release(QObject *object); // forgets without freeing
    bool Owns(const QObject *object) const;
    void FreeOwned(); // frees every owned object still alive, newest first

private:
    TApplication();
    ~TApplication() override;
    QList<QPointer<QObject>> m_owned;
};

inline TApplication *Application() { return TApplication::Instance(); }
