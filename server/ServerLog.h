#pragma once

#include <QLoggingCategory>

// The application server's log: sign-ins, refusals, throttled attempts and the sessions' company
// changes. Never a password, a digest, a salt or a credential text.
Q_DECLARE_LOGGING_CATEGORY(lcServer)
