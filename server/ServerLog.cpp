#include "ServerLog.h"

// Warnings by default; sign-ins and company changes with QT_LOGGING_RULES="brovan.server.info=true".
Q_LOGGING_CATEGORY(lcServer, "brovan.server", QtWarningMsg)
