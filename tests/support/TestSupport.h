#pragma once

#include "TApplication.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <type_traits>

class QTranslator;

// Records what the application would show, so that no test blocks on a modal box. While it
// lives, errors and plain messages go into its lists; message boxes answer `Answer`.
class MessageRecorder {
public:
    MessageRecorder();
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder &) = delete;
    MessageRecorder &operator=(const MessageRecorder &) = delete;

    QStringList errors;
    QStringList messages;
    int Answer = TApplication::mrOk;

    void Clear()
    {
        errors.clear();
        messages.clear();
    }

private:
    std::function<void(const QString &)> m_savedError;
    std::function<int(const QString &, const QString &, TApplication::MessageButtons)> m_savedBox;
};

// Answers the modal windows that the code under test opens, in the user's place, while it lives
// (through the application's ModalWindow). Each window goes to the handler given for its class
// or a base of it (the newest that matches). A handler gets the window (a dialog from inside its
// modal loop, shown) and may return the window's result: a dialog's result code, or for a popup
// menu the index of the chosen action; a dialog it leaves open is closed with that result, or
// rejected when the handler returns nothing. A window that no handler takes fails the test and
// is closed; so is any modal window of a test without a driver (TestMain installs that answer).
class ModalDriver {
public:
    ModalDriver();
    ~ModalDriver();
    ModalDriver(const ModalDriver &) = delete;
    ModalDriver &operator=(const ModalDriver &) = delete;

    // Handler: callable with a Window *, returning nothing or the window's result.
    template <typename Window, typename Handler> void On(Handler handler);
    template <typename Window> void Off() { Remove(&Window::staticMetaObject); }

    // The answer to a window that no handler takes: a test failure, and the window closed.
    static int Unexpected(QWidget &window);
    // The result of a window that its handler did not answer: rejected, or no action of a menu.
    static int Unanswered(QWidget &window);

private:
    struct Entry {
        const QMetaObject *type;
        std::function<int(QWidget &)> answer;
    };
    int Answer(QWidget &window);
    void Remove(const QMetaObject *type);

    QList<Entry> m_entries;
    std::function<int(QWidget &)> m_saved;
};

template <typename Window, typename Handler> void ModalDriver::On(Handler handler)
{
    Off<Window>();
    m_entries.append({&Window::staticMetaObject, [handler = std::move(handler)](QWidget &window) mutable -> int {
                          auto *typed = static_cast<Window *>(&window);
                          if constexpr (std::is_void_v<std::invoke_result_t<Handler &, Window *>>) {
                              handler(typed);
                              return Unanswered(window);
                          } else {
                              return int(handler(typed));
                          }
                      }});
}

// While it lives, a made-up language is installed over Spanish: every translated text of the
// framework, the server and Qt has its letters replaced by "x" (placeholders and digits stay), so
// a text that must not depend on the language can be told from one that was translated.
class ScopedPseudoLanguage {
public:
    ScopedPseudoLanguage();
    ~ScopedPseudoLanguage();
    ScopedPseudoLanguage(const ScopedPseudoLanguage &) = delete;
    ScopedPseudoLanguage &operator=(const ScopedPseudoLanguage &) = delete;

private:
    std::unique_ptr<QTranslator> m_translator;
};

// The connection string of the throwaway PostgreSQL cluster of this test run (written by the
// postgres_start fixture). Fails the calling test when the cluster is not there.
QString PostgresConnInfo();
// The password that a test cluster's password file (DIR/pgpass) gives every role of the cluster:
// the read-only roles the tests make get it, so that they can log in as well.
QString PostgresRolePassword(const QString &clusterDir);
QString PostgresRolePassword(); // of the cluster of this test run
