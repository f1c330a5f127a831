#pragma once

#include "TAdminOptions.h"

#include <cstdio>

// Runs one command of brovan-admin: what it did goes to `out`, why it failed to `err`.
// Returns the exit status: 0 done, 1 refused or failed, 64 a usage error found late (a
// connection string with a password in it).
class TAdminCommands {
public:
    enum ExitCode { ExitOk = 0, ExitError = 1, ExitUsage = 64 };

    TAdminCommands(const TAdminOptions &options, FILE *out, FILE *err) : m_options(options), m_out(out), m_err(err) {}
    int Run();

private:
    int CreateSchema();
    int Secure();
    int UpgradeSchema();
    int AddUser();
    int SetPassword();
    int SetType();
    int Grant(bool grant);
    int ListUsers();

    // A new password for `user`: from --password-file, or asked twice without echo.
    QString NewPassword(const QString &user);
    // The demo users' password: from --password-file or the prompt, else made up and printed.
    QString DemoPassword();
    void Print(const QString &text);

    const TAdminOptions &m_options;
    FILE *m_out;
    FILE *m_err;
};
