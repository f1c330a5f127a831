#pragma once

#include "BrovanHostGlobal.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <exception>

// Errors of the host framework carry the user's message. Handlers called by Qt never let one
// escape: TApplication::Guard catches it and shows it in the error display.
class BROVANHOST_EXPORT Exception : public std::exception {
public:
    explicit Exception(const QString &message);
    const QString &Message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// A database or dataset failure: a refused post, a statement the server rejected, a lost connection.
class BROVANHOST_EXPORT EDatabaseError : public Exception {
public:
    using Exception::Exception;
};

// A call that applies several changes together (one ApplyUpdates) refused as a whole because some
// of them could not be applied: nothing of the call was applied. Each refused change is named by
// its place in the call (from 0) with its own reason, the text a single post of it would give.
class BROVANHOST_EXPORT EDeltasRefused : public EDatabaseError {
public:
    struct TRefusal {
        int delta = 0;
        QString message;
    };
    EDeltasRefused(const QString &message, QList<TRefusal> refusals)
        : EDatabaseError(message), m_refusals(std::move(refusals))
    {
    }
    const QList<TRefusal> &Refusals() const noexcept { return m_refusals; }

private:
    QList<TRefusal> m_refusals;
};

// A text that does not convert to the type asked for ("'abc' is not a valid integer value").
class BROVANHOST_EXPORT EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A value outside the range of its field (a 16-bit count above 32767).
class BROVANHOST_EXPORT ERangeError : public Exception {
public:
    using Exception::Exception;
};

// A silent abort: ends the current operation without a message.
class BROVANHOST_EXPORT EAbort : public Exception {
public:
    EAbort() : Exception(QStringLiteral("Operation aborted")) {}
};
