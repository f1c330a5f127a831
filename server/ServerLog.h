#pragma once

#include <QLoggingCategory>

// The application server's log: sign-ins, refusals, throttled attempts and the sessions' company
// changes. Never a password, a digest, a salt or a credential text.
Q_DECLARE_LOGGING_CATEGORY(lcServer)

class QString;

// A text from a client as it goes into the log: one line, bounded, without control characters,
// so that it cannot forge lines of its own.
QString ServerLogText(const QString &text);
