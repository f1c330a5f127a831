#pragma once

#include "ServerTestHelpers.h"
#include "TestDatabases.h"

#include <gtest/gtest.h>
#include <memory>

// The server's behaviour, run on every backend of the table, each test on a fresh demo database.
class ServerTest : public ::testing::TestWithParam<TTestBackend> {
protected:
    void SetUp() override
    {
        db = std::make_unique<TestDemoDatabase>(GetParam());
        ASSERT_TRUE(db->IsReady());
        server = db->OpenServer();
    }
    void TearDown() override
    {
        server.reset();
        db.reset();
    }
    IProvider &Provider(const char *name) { return *server->Provider(QString::fromLatin1(name)); }

    std::unique_ptr<TestDemoDatabase> db;
    std::unique_ptr<IAppServer> server;
};
