/*
 * Keeps each thread's innermost scope in tCurrent; scopes must end on their own thread, in reverse
 * order of creation.
 */
#include "TCallScope.h"

#include "Exceptions.h"

namespace {
thread_local TCallScope *tCurrent = nullptr;
}

TCallScope::TCallScope(std::function<bool()> abandoned) : m_abandoned(std::move(abandoned)), m_outer(tCurrent)
{
    tCurrent = this;
}

TCallScope::~TCallScope() { tCurrent = m_outer; }

void TCallScope::CheckBeforeCommit()
{
    // Only the innermost scope is asked; an empty function counts as not abandoned.
    if (tCurrent && tCurrent->m_abandoned && tCurrent->m_abandoned())
        throw EDatabaseError(QStringLiteral("La operación se canceló antes de confirmarse (el cliente se desconectó "
                                            "o se agotó su tiempo); no se guardó nada"));
}
