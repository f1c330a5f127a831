#pragma once

#include "IAppServer.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

// One signed-in client: its remote data module and what the server knows of it.
struct TServerSession {
    quint64 number = 0; // for the log: never the token
    QString user;
    QString type;
    int company = 0;
    QString peer;
    std::unique_ptr<IAppServer> server;
    std::mutex calls; // a session's calls run one at a time
    std::atomic<int> inCall{0};
    std::atomic<std::chrono::steady_clock::rep> lastUsed{0};
};

// The sessions by token. A token is 32 random bytes from the system's generator; the table keeps
// only its SHA-256, so neither a lookup's timing nor a copy of the table tells a token.
class TSessionTable {
public:
    TSessionTable(std::chrono::seconds idleTimeout, int maxSessions)
        : m_idleTimeout(idleTimeout), m_maxSessions(maxSessions)
    {
    }

    int MaxSessions() const { return m_maxSessions; }
    // Whether another session may be added now.
    bool HasRoom();
    // Adds the session and returns its new token; an empty token when the table is full.
    std::string Add(std::shared_ptr<TServerSession> session);
    // The session of `token` (and marks it used), or null.
    std::shared_ptr<TServerSession> Find(const std::string &token);
    // Takes the session of `token` out of the table; null when there was none.
    std::shared_ptr<TServerSession> Remove(const std::string &token);
    // Takes out every session unused for longer than the idle timeout and not in a call.
    QList<std::shared_ptr<TServerSession>> TakeIdle();
    QList<std::shared_ptr<TServerSession>> TakeAll();
    int Size();

private:
    static std::string Key(const std::string &token);

    std::chrono::seconds m_idleTimeout;
    int m_maxSessions;
    std::mutex m_mutex;
    std::unordered_map<std::string, std::shared_ptr<TServerSession>> m_sessions;
    quint64 m_numbers = 0;
};
