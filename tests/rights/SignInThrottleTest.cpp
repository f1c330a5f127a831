// Guessing passwords is slowed down: the delay grows with the failures of one user or from one
// address, is capped, and is forgotten after a success or a quiet period. The delays are checked
// as computed, on a clock of the test's own; the server's part (it counts, waits and says so in
// its log, without the password) once for real, in process. Through brovan-server, where the
// server never waits itself: see the remote server's tests.

#include "RightsFixture.h"

#include "KNmDlictDmr.h"
#include "ServerLog.h"
#include "TSignInThrottle.h"

#include <QMutex>

namespace {

class SignInThrottle : public ::testing::Test {
protected:
    void SetUp() override
    {
        throttle.Clear();
        throttle.SetClock([this] { return now; });
    }
    void TearDown() override
    {
        throttle.SetClock(nullptr);
        throttle.Clear();
    }
    // A failed attempt: what it had to wait.
    qint64 Attempt(const char *user, const char *peer)
    {
        const qint64 wait = throttle.WaitBefore(QLatin1String(user), QLatin1String(peer)).remaining;
        throttle.Failed(QLatin1String(user), QLatin1String(peer));
        return wait;
    }

    TSignInThrottle &throttle = TSignInThrottle::Instance();
    qint64 now = 1000000;
};

TEST_F(SignInThrottle, TheDelayDoublesAfterTheFreeFailuresUpToItsCap)
{
    const std::pair<int, qint64> table[] = {{0, 0},     {1, 0},     {2, 0},      {3, 1000},
                                            {4, 2000},  {5, 4000},  {6, 8000},   {7, 16000},
                                            {8, 30000}, {9, 30000}, {40, 30000}, {100000, 30000}};
    for (const auto &[failures, delay] : table)
        EXPECT_EQ(TSignInThrottle::DelayFor(failures), delay) << failures << " failures";
}

TEST_F(SignInThrottle, OneUserAndOneAddressAreCountedApart)
{
    // DEMO guessed from one address: free at first, then waiting longer each time.
    QList<qint64> delays;
    for (int i = 0; i < 6; ++i)
        delays << Attempt("DEMO", "10.0.0.5");
    EXPECT_EQ(delays, (QList<qint64>{0, 0, 0, 1000, 2000, 4000}));
    // Another user from the same address waits as long as the address has earned...
    EXPECT_EQ(Attempt("CONSULTA", "10.0.0.5"), 8000);
    // ...and the same user from another address as long as the user has.
    EXPECT_EQ(Attempt("demo ", "10.0.0.9"), 8000);
    // Someone else from elsewhere is not slowed down.
    EXPECT_EQ(Attempt("OTRO", "10.0.0.7"), 0);
    // In process there is one desk behind "local": its users count, the address does not.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Attempt(QStringLiteral("U%1").arg(i).toLatin1().constData(), "local"), 0);
}

TEST_F(SignInThrottle, ASuccessOrAQuietPeriodForgetsTheFailures)
{
    for (int i = 0; i < 5; ++i)
        Attempt("DEMO", "10.0.0.5");
    throttle.Succeeded(QStringLiteral("DEMO"), QStringLiteral("10.0.0.5"));
    EXPECT_EQ(Attempt("DEMO", "10.0.0.5"), 0);
    EXPECT_EQ(Attempt("CONSULTA", "10.0.0.5"), 0);

    for (int i = 0; i < 6; ++i)
        Attempt("OTRO", "10.0.0.8");
    now += TSignInThrottle::kQuietPeriodMs; // not yet quiet long enough: the failures still count
    EXPECT_EQ(throttle.WaitBefore(QStringLiteral("OTRO"), QStringLiteral("10.0.0.8")).delay, 8000);
    EXPECT_EQ(Attempt("OTRO", "10.0.0.8"), 0);
    EXPECT_EQ(Attempt("OTRO", "10.0.0.8"), 16000);
    now += TSignInThrottle::kQuietPeriodMs + 1;
    EXPECT_EQ(throttle.WaitBefore(QStringLiteral("OTRO"), QStringLiteral("10.0.0.8")).delay, 0);
    EXPECT_EQ(Attempt("OTRO", "10.0.0.8"), 0);
    EXPECT_EQ(Attempt("OTRO", "10.0.0.8"), 0);
}

TEST_F(SignInThrottle, OnlyFailuresCountAndTheDelayRunsFromTheLastOne)
{
    // Sixteen clerks signing in at once from one address: none has failed, none waits.
    for (int clerk = 0; clerk < 16; ++clerk)
        EXPECT_EQ(throttle.WaitBefore(QStringLiteral("CLERK%1").arg(clerk), QStringLiteral("10.0.0.5")).remaining, 0);
    for (int i = 0; i < 4; ++i)
        Attempt("DEMO", "10.0.0.5");
    // An attempt that comes later waits only what is left of the delay, and none once it is over.
    now += 500;
    const TSignInThrottle::TWait later = throttle.WaitBefore(QStringLiteral("DEMO"), QStringLiteral("10.0.0.5"));
    EXPECT_EQ(later.delay, 2000);
    EXPECT_EQ(later.remaining, 1500);
    now += 1500;
    EXPECT_EQ(throttle.WaitBefore(QStringLiteral("DEMO"), QStringLiteral("10.0.0.5")).remaining, 0);
    // Attempts that asked and were told to wait are no failures: the delay does not grow.
    for (int i = 0; i < 5; ++i)
        throttle.WaitBefore(QStringLiteral("DEMO"), QStringLiteral("10.0.0.5"));
    EXPECT_EQ(Attempt("DEMO", "10.0.0.5"), 0);
    EXPECT_EQ(Attempt("DEMO", "10.0.0.5"), 4000);
}

QMutex gLogMutex;
QStringList gLog;

void KeepMessage(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    QMutexLocker lock(&gLogMutex);
    gLog << QString::fromLatin1(context.category) + QStringLiteral(": ") + message;
}

TEST(SignInThrottleOnTheServer, FailedSignInsAndCredentialsAreCountedAndTheDelayIsLogged)
{
    TSignInThrottle &throttle = TSignInThrottle::Instance();
    throttle.Clear();
    TestDemoDatabase db(TTestBackend::SQLite);
    ASSERT_TRUE(db.IsReady());
    const QString wrong = QStringLiteral("Mal-") + TestDemoPassword();
    TSessionInfo session = db.SessionFor(QStringLiteral("DEMO"), wrong);
    session.peer = QStringLiteral("192.0.2.10");
    for (int i = 0; i < TSignInThrottle::kFreeFailures; ++i)
        EXPECT_EQ(ErrorOf([&] { KNmDlictDmr server(session); }), QStringLiteral("Usuario o clave no válidos"));

    gLog.clear();
    const QtMessageHandler previous = qInstallMessageHandler(KeepMessage);
    // The next one waits the first delay, once, for real.
    EXPECT_EQ(ErrorOf([&] { KNmDlictDmr server(session); }), QStringLiteral("Usuario o clave no válidos"));
    qInstallMessageHandler(previous);
    const QString log = gLog.join(QLatin1Char('\n'));
    EXPECT_TRUE(
        log.contains(QStringLiteral("brovan.server: password check of user DEMO from 192.0.2.10 delayed by 1000 ms")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("sign-in refused for user DEMO from 192.0.2.10"))) << log.toStdString();
    EXPECT_FALSE(log.contains(wrong)) << log.toStdString();
    EXPECT_FALSE(log.contains(TestDemoPassword())) << log.toStdString();

    // The credential of the company change is a password check too: of another user, and of the
    // signed-in one.
    throttle.Clear();
    KNmDlictDmr demo(db.Session());
    for (const QString &credential :
         {QStringLiteral("CONSULTA %1 2C").arg(wrong), QStringLiteral("DEMO %1 1A").arg(wrong)}) {
        for (int i = 0; i < TSignInThrottle::kFreeFailures; ++i) {
            QVariantList args{QVariant(QVariantList{QStringLiteral("\"KBiEmple\"")}), credential, QString(), QString(),
                              QVariant()};
            EXPECT_EQ(ErrorOf([&] { demo.Invoke(QStringLiteral("BuscarPathProgramaArreglo"), args); }),
                      QStringLiteral("Credencial no válida"));
        }
    }
    EXPECT_EQ(throttle.WaitBefore(QStringLiteral("CONSULTA"), QStringLiteral("elsewhere")).delay, 1000);
    EXPECT_EQ(throttle.WaitBefore(QStringLiteral("DEMO"), QStringLiteral("elsewhere")).delay, 1000);
    throttle.Clear();
}

} // namespace
