#pragma once

#include "BrovanHostGlobal.h"
#include "Exceptions.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <new>
#include <utility>

// The application object that the host and its modules share: it holds the company code in Tag,
// owns the objects created through CreateForm, and shows errors and plain messages. Tests replace
// ErrorDisplay and MessageBox with recorders so that nothing ever blocks on a modal box.
class BROVANHOST_EXPORT TApplication : public QObject {
    Q_OBJECT
public:
    enum MessageButtons { mbOK = 1, mbOKCancel = 2, mbYesNo = 3 };
    enum ModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

    static TApplication *Instance();

    int Tag = 0; // the session's company code

    // Shows an error message (the host's error display).
    std::function<void(const QString &message)> ErrorDisplay;
    // A plain message box; returns the button chosen (ModalResult).
    std::function<int(const QString &text, const QString &caption, MessageButtons buttons)> MessageBox;

    void ShowError(const QString &message);
    int ShowMessageBox(const QString &text, const QString &caption = QString(), MessageButtons buttons = mbOK);
    void ShowMessage(const QString &text) { ShowMessageBox(text); }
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
            ShowError(QStringLiteral("Unknown error"));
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
        if constexpr (requires(T *object) { object->AfterConstruction(); }) {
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
    void FreeOwned();              // frees every owned object still alive, newest first

private:
    TApplication();
    ~TApplication() override;
    QList<QPointer<QObject>> m_owned;
};

inline TApplication *Application() { return TApplication::Instance(); }
