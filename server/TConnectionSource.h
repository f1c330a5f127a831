#pragma once

#include "IAppServer.h"
#include "TDataAccess.h"

#include <memory>

// Where a session's remote data module finds its database connections for the call at hand. In
// process the module owns its connections; in brovan-server the sessions share a pool, which
// lends a set of connections to the thread of each call for the call's time.
class TConnectionSource {
public:
    virtual ~TConnectionSource();
    // The connections of the current call. EDatabaseError when there are none to be had.
    virtual TDataAccess &Access() = 0;
};

// The connections of one in-process session, opened with it.
class TOwnConnections : public TConnectionSource {
public:
    explicit TOwnConnections(const TConnectionSettings &database) : m_access(std::make_unique<TDataAccess>(database)) {}
    TDataAccess &Access() override { return *m_access; }

private:
    std::unique_ptr<TDataAccess> m_access;
};
