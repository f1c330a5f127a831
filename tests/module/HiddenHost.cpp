// A foreign host: loads RArEzadu.vqmx with dlopen and opens it through its exports, as any host
// program of the platform would: it links the host framework (the platform's runtime, whose
// session globals it fills at sign-in) and nothing else of ours, and registers no server. The
// module and the host's own sign-in must find the application server by themselves (the
// installed in-process library, or what brovan/servers.conf names). Prints the records the form
// shows:
//
//   hidden_host MODULE PROTOCOL SERVER USER COMPANY     (the password in HIDDEN_HOST_PASSWORD)
//   → "records: N" and "first: CODE"; status 0, or 2 with the reason on standard error.
//
// A modal box that the module opens (an error it shows) is reported and ends the program: a
// host with no one at the screen must not wait for it.

#include "SDCOMConnection.h"
#include "TApplication.h"
#include "Ugnnorma.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QApplication>
#include <QFile>
#include <QTimer>
#include <QVariantMap>
#include <QWidget>
#include <cstdio>
#include <dlfcn.h>
#include <exception>

namespace {

using LoadFn = quintptr (*)(void *, const char16_t *, const char16_t *, const char16_t *, const char16_t *,
                            const char16_t *, const char16_t *, const char16_t *, const char16_t *);
using UnloadFn = void (*)();

const char16_t *Text(const QString &value) { return reinterpret_cast<const char16_t *>(value.utf16()); }

int Fail(const QString &why)
{
    std::fprintf(stderr, "hidden_host: %s\n", qPrintable(why));
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6)
        return Fail(QStringLiteral("usage: hidden_host MODULE PROTOCOL SERVER USER COMPANY"));
    QTimer watchdog;
    QObject::connect(&watchdog, &QTimer::timeout, [] {
        if (QWidget *box = QApplication::activeModalWidget()) {
            std::fprintf(stderr, "hidden_host: the module opened a modal window: %s\n",
                         qPrintable(box->property("text").toString()));
            std::_Exit(3);
        }
    });
    watchdog.start(100);

    void *module = dlopen(QFile::encodeName(args[1]).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        return Fail(QString::fromLocal8Bit(dlerror()));
    const auto load = reinterpret_cast<LoadFn>(dlsym(module, "KOpLoadDllW"));
    const auto unload = reinterpret_cast<UnloadFn>(dlsym(module, "KOpUnLoadDll"));
    if (!load || !unload)
        return Fail(QStringLiteral("not a module: ") + args[1]);

    const QString password = qEnvironmentVariable("HIDDEN_HOST_PASSWORD");
    int status = 0;
    try {
        // The host's sign-in: the user's type, and the session globals of the host framework.
        SDCOMConnection signIn;
        signIn.ServerName = QStringLiteral("KNmDlict.KNmDlictDmr");
        signIn.SetSession(TSessionInfo{args[2], args[3], args[4], password, args[5].toInt()});
        const QVariantMap user = signIn.Invoke(QStringLiteral("ValidarUsuario")).toMap();
        gStCodiUsua = args[4];
        gStPassUsua = password;
        gStCodiEmpr = args[5];
        gStTipoUsuario = user.value(QStringLiteral("tipo")).toString();
        TApplication::Instance()->Tag = args[5].toInt();

        const quintptr handle = load(nullptr, Text(args[2]), Text(QStringLiteral("DBBrovan")), Text(args[3]),
                                     Text(args[4]), Text(password), Text(args[5]), Text(QString()),
                                     Text(QStringLiteral("1.0;2026-01-01")));
        QWidget *form = QWidget::find(WId(handle));
        auto *grid = form ? form->findChild<QAbstractItemView *>(QStringLiteral("dbgFrm")) : nullptr;
        if (!grid || !grid->model()) {
            status = Fail(QStringLiteral("the module gave no form with its grid"));
        } else {
            QAbstractItemModel *records = grid->model();
            std::printf("records: %d\n", records->rowCount());
            if (records->rowCount() > 0)
                std::printf("first: %s\n", qPrintable(records->data(records->index(0, 0)).toString()));
        }
    } catch (const std::exception &error) {
        status = Fail(QString::fromUtf8(error.what()));
    }
    unload();
    std::fflush(stdout);
    return status;
}
