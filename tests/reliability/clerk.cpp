// A clerk: one client process that inserts and edits benefit records of a few employees through
// the data module's rules and its client dataset, as a user at the maintenance form would.
// Every operation prints one JSON line on stdout: what was tried and how it ended.
//
//   clerk --protocol SQLITE|POSTGRESQL --server TEXT --clerk N --ops M --seed S
//         --employees A,B,C [--days D] [--insert-share P] [--deadline-ms T] [--loop] [--ca FILE]
// A server text brovan://HOST:PORT goes through that brovan-server, whose certificate chains to
// the CA FILE.
// The session password comes from the environment variable BROVAN_PASSWORD (never the command
// line). With --loop the clerk keeps working until it is killed or its --deadline-ms is up, and then
// ends by itself with status 0 (the soak and the fault tests).

#include "ClerkRecord.h"
#include "DNmDlict.h"
#include "Exceptions.h"
#include "ModuleSession.h"
#include "SClientDataSet.h"
#include "TApplication.h"
#include "TField.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QThread>
#include <cstdio>

namespace {

struct TClerkOptions {
    int clerk = 0;
    int ops = 50;
    int days = 4;
    int insertShare = 40; // percent of operations that insert
    quint32 seed = 1;
    qint64 deadlineMs = 120000;
    bool loop = false;
    QList<int> employees;
};

void Emit(const QJsonObject &line)
{
    const QByteArray text = QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fflush(stdout);
}

// How a refused post ended: a refusal the rules give (duplicate, changed by another user), an
// application server that could not take the call (unavailable: nothing was done), a call whose
// end the client did not learn (uncertain: the server may have done it), or another error.
QString Outcome(const QString &message)
{
    if (message.contains(QLatin1String("Ya existe un registro")))
        return QStringLiteral("duplicate");
    if (message.contains(QStringLiteral("Otro usuario cambió el registro")))
        return QStringLiteral("changed");
    if (message.contains(QStringLiteral("servidor de aplicaciones"))) {
        if (message.contains(QStringLiteral("no se realizó")))
            return QStringLiteral("unavailable");
        if (message.contains(QStringLiteral("Se perdió la comunicación")) ||
            message.contains(QStringLiteral("no se completó")))
            return QStringLiteral("uncertain");
    }
    return QStringLiteral("error");
}

// Milliseconds since `clock` started, with a tenth of a millisecond.
double Milliseconds(const QElapsedTimer &clock) { return double(clock.nsecsElapsed() / 100000) / 10.0; }

class TClerk {
public:
    explicit TClerk(const TClerkOptions &options) : m_options(options), m_random(options.seed) {}

    int Run()
    {
        TDtmNmDlict *dm = DtmNmDlict;
        SClientDataSet *records = dm->QryNmDlict;
        QStringList codes;
        for (int code : m_options.employees)
            codes << QString::number(code);
        // The clerk works on the records of its employees only.
        records->Close();
        records->SetCommandText(QStringLiteral("SELECT * FROM NM_DLICT WHERE COD_EMPR = 1 AND COD_EMPL IN (%1)")
                                    .arg(codes.join(QLatin1Char(','))));
        records->Open();

        const QDeadlineTimer deadline(m_options.deadlineMs);
        for (int seq = 0; m_options.loop || seq < m_options.ops; ++seq) {
            if (deadline.hasExpired()) {
                Emit({{"clerk", m_options.clerk}, {"op", m_options.loop ? "end" : "deadline"}, {"seq", seq}});
                return m_options.loop ? 0 : 3;
            }
            const bool insert = records->IsEmpty() || int(m_random.bounded(100)) < m_options.insertShare;
            if (insert)
                Insert(seq);
            else
                Edit(seq);
        }
        return 0;
    }

private:
    // Values of one benefit type's amounts; the other groups get noise that the rules must clear.
    void FillAmounts(const QString &type)
    {
        TDtmNmDlict *dm = DtmNmDlict;
        auto count = [this] { return int(m_random.bounded(1, 30)); };
        auto money = [this] { return double(m_random.bounded(100, 500000)) / 100.0; };
        dm->QryNmDlictCMS_EMPL->SetAsInteger(count());
        dm->QryNmDlictCMS_FAMI->SetAsInteger(count());
        dm->QryNmDlictCMS_VALR->SetAsFloat(money());
        dm->QryNmDlictDES_CTOT->SetAsInteger(40 + count());
        dm->QryNmDlictALM_CTOT->SetAsInteger(40 + count());
        dm->QryNmDlictCOM_CTOT->SetAsInteger(40 + count());
        dm->QryNmDlictDES_DESC->SetAsInteger(count());
        dm->QryNmDlictALM_DESC->SetAsInteger(count());
        dm->QryNmDlictCOM_DESC->SetAsInteger(count());
        dm->QryNmDlictDES_VALR->SetAsFloat(money());
        dm->QryNmDlictALM_VALR->SetAsFloat(money());
        dm->QryNmDlictCOM_VALR->SetAsFloat(money());
        dm->QryNmDlictJOR_CANT->SetAsInteger(count());
        dm->QryNmDlictJOR_VALR->SetAsFloat(money());
        Q_UNUSED(type);
    }

    QString NextTag(int seq) { return QStringLiteral("c%1-%2").arg(m_options.clerk).arg(seq); }

    void Insert(int seq)
    {
        TDtmNmDlict *dm = DtmNmDlict;
        SClientDataSet *records = dm->QryNmDlict;
        static const QStringList types = {QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("J")};
        const int employee = m_options.employees[int(m_random.bounded(m_options.employees.size()))];
        const QString type = types[int(m_random.bounded(types.size()))];
        const QDate day = QDate(2030, 3, 1).addDays(m_random.bounded(m_options.days));
        const QString tag = NextTag(seq);
        QJsonObject line{{"clerk", m_options.clerk}, {"seq", seq}, {"op", "insert"}, {"new", tag}};
        try {
            records->Insert();
            dm->QryNmDlictCOD_EMPL->SetAsInteger(employee);
            dm->QryNmDlictFEC_RECO->SetAsDateTime(QDateTime(day, QTime(0, 0)));
            dm->QryNmDlictFEC_PAGO->SetAsDateTime(QDateTime(day.addDays(1), QTime(0, 0)));
            dm->QryNmDlictTIP_REGI->SetAsString(type);
            dm->QryNmDlictEST_REGI->SetAsString(QStringLiteral("A"));
            FillAmounts(type);
            dm->QryNmDlictDES_OBSE->SetAsString(tag);
            line.insert("key", ClerkRecord::KeyOf(*records));
            Post(line);
            line.insert("outcome", "accepted");
            line.insert("values", ClerkRecord::ValuesOf(*records));
        } catch (const std::exception &error) {
            Refused(line, error, TDataSetState::dsInsert, tag);
        }
        Emit(line);
    }

    void Edit(int seq)
    {
        TDtmNmDlict *dm = DtmNmDlict;
        SClientDataSet *records = dm->QryNmDlict;
        const QString tag = NextTag(seq);
        QJsonObject line{{"clerk", m_options.clerk}, {"seq", seq}, {"op", "edit"}, {"new", tag}};
        try {
            // Mostly a fresh read; now and then the rows read some operations ago.
            if (m_random.bounded(100) < 80)
                records->Refresh();
            records->SetRecNo(1 + int(m_random.bounded(records->RecordCount())));
            line.insert("key", ClerkRecord::KeyOf(*records));
            line.insert("old", dm->QryNmDlictDES_OBSE->AsString());
            records->Edit();
            FillAmounts(dm->QryNmDlictTIP_REGI->AsString());
            dm->QryNmDlictDES_OBSE->SetAsString(tag);
            // A user takes a moment between reading and posting: others may post meanwhile.
            QThread::usleep(m_random.bounded(3000));
            Post(line);
            line.insert("outcome", "accepted");
            line.insert("values", ClerkRecord::ValuesOf(*records));
        } catch (const std::exception &error) {
            Refused(line, error, TDataSetState::dsEdit, tag);
        }
        Emit(line);
    }

    // The post, timed: "ms" in the line, whether it is accepted or refused. A line "posting" goes
    // first, so that a post cut short by a kill, which reports nothing, is known to have begun.
    static void Post(QJsonObject &line)
    {
        QJsonObject posting = line;
        posting.insert("of", line.value("op"));
        posting.insert("op", "posting");
        Emit(posting);
        QElapsedTimer clock;
        clock.start();
        try {
            DtmNmDlict->QryNmDlict->Post();
        } catch (...) {
            line.insert("ms", Milliseconds(clock));
            throw;
        }
        line.insert("ms", Milliseconds(clock));
    }

    // A refused post (or a step before it) keeps the record in `state` with the clerk's values.
    static void Refused(QJsonObject &line, const std::exception &error, TDataSetState state, const QString &tag)
    {
        TDtmNmDlict *dm = DtmNmDlict;
        SClientDataSet *records = dm->QryNmDlict;
        const QString message = ErrorText(error);
        const QString outcome = Outcome(message);
        line.insert("outcome", outcome);
        line.insert("message", message);
        line.insert("kept", records->State() == state && dm->QryNmDlictDES_OBSE->AsString() == tag);
        records->Cancel();
        // A server that is not there now will hardly be there in the next millisecond.
        if (outcome == QLatin1String("unavailable") || outcome == QLatin1String("uncertain"))
            QThread::msleep(50);
    }

    static QString ErrorText(const std::exception &error)
    {
        if (const auto *known = dynamic_cast<const Exception *>(&error))
            return known->Message();
        return QString::fromUtf8(error.what());
    }

    TClerkOptions m_options;
    QRandomGenerator m_random;
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption protocol(QStringLiteral("protocol"), QStringLiteral("SQLITE or POSTGRESQL"),
                                      QStringLiteral("name"));
    const QCommandLineOption server(QStringLiteral("server"), QStringLiteral("file or connection string"),
                                    QStringLiteral("text"));
    const QCommandLineOption clerk(QStringLiteral("clerk"), QStringLiteral("clerk number"), QStringLiteral("n"),
                                   QStringLiteral("0"));
    const QCommandLineOption ops(QStringLiteral("ops"), QStringLiteral("operations"), QStringLiteral("n"),
                                 QStringLiteral("50"));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("random seed"), QStringLiteral("n"),
                                  QStringLiteral("1"));
    const QCommandLineOption employees(QStringLiteral("employees"), QStringLiteral("codes"), QStringLiteral("list"));
    const QCommandLineOption days(QStringLiteral("days"), QStringLiteral("distinct dates"), QStringLiteral("n"),
                                  QStringLiteral("4"));
    const QCommandLineOption share(QStringLiteral("insert-share"), QStringLiteral("percent"), QStringLiteral("n"),
                                   QStringLiteral("40"));
    const QCommandLineOption deadline(QStringLiteral("deadline-ms"), QStringLiteral("time limit"), QStringLiteral("ms"),
                                      QStringLiteral("120000"));
    const QCommandLineOption loop(QStringLiteral("loop"), QStringLiteral("work until killed"));
    const QCommandLineOption ca(QStringLiteral("ca"), QStringLiteral("CA of a remote server"), QStringLiteral("file"));
    parser.addOptions({protocol, server, clerk, ops, seed, employees, days, share, deadline, loop, ca});
    parser.process(app);

    TClerkOptions options;
    options.clerk = parser.value(clerk).toInt();
    options.ops = parser.value(ops).toInt();
    options.seed = parser.value(seed).toUInt();
    options.days = qMax(1, parser.value(days).toInt());
    options.insertShare = parser.value(share).toInt();
    options.deadlineMs = parser.value(deadline).toLongLong();
    options.loop = parser.isSet(loop);
    for (const QString &code : parser.value(employees).split(QLatin1Char(','), Qt::SkipEmptyParts))
        options.employees << code.toInt();
    if (options.employees.isEmpty()) {
        std::fprintf(stderr, "clerk: --employees is required\n");
        return 2;
    }

    TAppServerRegistry::SetTrustedCa(parser.value(ca));
    const TSessionInfo session{parser.value(protocol),
                               parser.value(server),
                               QStringLiteral("DEMO"),
                               qEnvironmentVariable("BROVAN_PASSWORD"),
                               0,
                               QStringLiteral("local")};
    TApplication *application = TApplication::Instance();
    // Nothing may wait for a person: errors a handler shows go to stderr.
    application->ErrorDisplay = [](const QString &message) { std::fprintf(stderr, "%s\n", qPrintable(message)); };
    application->MessageBox = [](const QString &, const QString &, TApplication::MessageButtons) {
        return int(TApplication::mrOk);
    };

    int result = 1;
    try {
        ModuleSession module(session);
        result = TClerk(options).Run();
    } catch (const std::exception &error) {
        const QString message = QString::fromUtf8(error.what());
        Emit({{"clerk", options.clerk}, {"op", "start"}, {"outcome", Outcome(message)}, {"message", message}});
        result = 1;
    }
    application->FreeOwned();
    return result;
}
