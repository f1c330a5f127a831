#pragma once

#include "TApplication.h"

#include <QString>
#include <QStringList>
#include <functional>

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

    void Clear() { errors.clear(); messages.clear(); }

private:
    std::function<void(const QString &)> m_savedError;
    std::function<int(const QString &, const QString &, TApplication::MessageButtons)> m_savedBox;
};

// The connection string of the throwaway PostgreSQL cluster of this test run (written by the
// postgres_start fixture). Fails the calling test when the cluster is not there.
QString PostgresConnInfo();
