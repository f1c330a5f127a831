/*
 * Keeps the signed-in sessions in a map under the hash of their token, with one mutex over the map
 * and the session counter. Add makes the token and hands it out once; Find and Remove hash what
 * the client sends and look that up. Sessions taken out are returned to the caller, so their
 * destructors don't run under the lock.
 */
#include "TSessionTable.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace {

// Raw ticks of the steady clock, which fit the atomic lastUsed and don't jump when the system time
// is set.
std::chrono::steady_clock::rep Now() { return std::chrono::steady_clock::now().time_since_epoch().count(); }

} // namespace

std::string TSessionTable::Key(const std::string &token)
{
    const QByteArray digest = QCryptographicHash::hash(QByteArrayView(token.data(), qsizetype(token.size())),
                                                       QCryptographicHash::Sha256);
    return digest.toStdString();
}

// True only for the moment: another thread may take the last place before Add, which therefore
// checks again.
bool TSessionTable::HasRoom()
{
    std::lock_guard lock(m_mutex);
    return int(m_sessions.size()) < m_maxSessions;
}

std::string TSessionTable::Add(std::shared_ptr<TServerSession> session)
{
    std::string token(32, '\0');
    // Filled as eight 32-bit numbers, so the token's length has to stay a multiple of four.
    QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(token.data()),
                                         reinterpret_cast<quint32 *>(token.data() + token.size()));
    // Set before the session is in the table; with its initial 0 TakeIdle could take it at once.
    session->lastUsed = Now();
    std::string key = Key(token);
    std::lock_guard lock(m_mutex);
    if (int(m_sessions.size()) >= m_maxSessions)
        return std::string();
    session->number = ++m_numbers;
    m_sessions.emplace(std::move(key), std::move(session));
    return token;
}

std::shared_ptr<TServerSession> TSessionTable::Find(const std::string &token)
{
    if (token.size() != 32)
        return nullptr;
    // Hashed before the table is locked: every call of every session comes through here.
    const std::string key = Key(token);
    std::lock_guard lock(m_mutex);
    const auto found = m_sessions.find(key);
    if (found == m_sessions.end())
        return nullptr;
    // Updated under the lock that TakeIdle takes, so a session just found isn't removed as idle in
    // the same moment.
    found->second->lastUsed = Now();
    return found->second;
}

std::shared_ptr<TServerSession> TSessionTable::Remove(const std::string &token)
{
    if (token.size() != 32)
        return nullptr;
    const std::string key = Key(token);
    std::lock_guard lock(m_mutex);
    const auto found = m_sessions.find(key);
    if (found == m_sessions.end())
        return nullptr;
    std::shared_ptr<TServerSession> session = std::move(found->second);
    m_sessions.erase(found);
    return session;
}

QList<std::shared_ptr<TServerSession>> TSessionTable::TakeIdle()
{
    // With a timeout of 1800 s and the clock at 5000 s the limit is 3200 s: a session last used at
    // 3100 s goes, one at exactly 3200 s stays.
    const auto oldest = Now() - std::chrono::duration_cast<std::chrono::steady_clock::duration>(m_idleTimeout).count();
    QList<std::shared_ptr<TServerSession>> idle;
    std::lock_guard lock(m_mutex);
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
        if (it->second->inCall == 0 && it->second->lastUsed < oldest) {
            idle.append(std::move(it->second));
            it = m_sessions.erase(it);
        } else {
            ++it;
        }
    }
    return idle;
}

// Takes sessions in the middle of a call too; a call holding its own shared_ptr keeps its session
// alive.
QList<std::shared_ptr<TServerSession>> TSessionTable::TakeAll()
{
    QList<std::shared_ptr<TServerSession>> all;
    std::lock_guard lock(m_mutex);
    for (auto &entry : m_sessions)
        all.append(std::move(entry.second));
    m_sessions.clear();
    return all;
}

int TSessionTable::Size()
{
    std::lock_guard lock(m_mutex);
    return int(m_sessions.size());
}
