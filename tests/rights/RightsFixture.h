#pragma once

#include "ServerTestHelpers.h"
#include "TestBackends.h"
#include "TestDatabases.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

// A demo database per test, on the backend of the parameter, with one more user: OTRO, type "A",
// granted company 2 only (DEMO: type "A", companies 1, 2 and 12; CONSULTA: type "C", company 2).
// Every refusal a test collects with Refusal() is searched at the end for the users' password,
// salts and digests.
class RightsTest : public ::testing::TestWithParam<TTestBackend> {
protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<IAppServer> SignIn(const QString &user, int company = 0);
    // The message of the EDatabaseError that `call` throws; a failure of the test when none is.
    template <typename Call> QString Refusal(Call call, const std::string &what)
    {
        const QString message = ErrorOf(call);
        EXPECT_FALSE(message.isEmpty()) << what << " was not refused";
        refusals << message;
        return message;
    }
    // Test SQL straight on the database, around the server.
    int Count(const QString &sql) const;
    // The values of every cell of the packet, as text.
    static QStringList Cells(const TDataPacket &packet);
    // The password, the salts and the digests of every user, as stored or typed.
    QStringList Secrets() const;

    std::unique_ptr<TestDemoDatabase> db;
    QStringList refusals;
};

// The backends of the table whose demo data lives in PostgreSQL.
std::vector<TTestBackend> PostgresBackends();
