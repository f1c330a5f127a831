// Module load to window handle, and unload: KOpLoadDllW and KOpUnLoadDll of the real
// RArEzadu.vqmx (opened once with dlopen, as a host keeps it mapped), over a small demo database;
// against creating and destroying the same objects directly from the module's sources linked
// into this program: the data module, the main form and the lookup dialog, in the load's order,
// through the application object, the main form's window handle, and their release in the
// unload's order. Both sides do the same work the objects do on creation (the form reads its
// companies and opens the records); the difference is what the exports add: the session globals,
// the parameter split, the boundary strings and the call through the library.
//
// Size: --rows=N or BROVAN_BENCH_ROWS adds N generated benefit records to the demo data (default 0).
#include "BenchDatabases.h"

#include "DLLUFORM.h"
#include "DNmDlict.h"
#include "Exceptions.h"
#include "TApplication.h"
#include "UCrearPrograma.h"
#include "UNmDlict.h"
#include "Ugnnorma.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>

namespace {

using LoadDllWFn = WId (*)(void *, const char16_t *, const char16_t *, const char16_t *, const char16_t *,
                           const char16_t *, const char16_t *, const char16_t *, const char16_t *);
using VoidFn = void (*)();

const char16_t *Wide(const QString &text) { return reinterpret_cast<const char16_t *>(text.utf16()); }

LoadDllWFn gLoad = nullptr;
VoidFn gUnload = nullptr;
int gErrors = 0;

void SetSession(const TSessionInfo &session)
{
    gStProtocolo = session.protocol;
    gStParSrv = session.server;
    gStParUsu = session.user;
    gStParPas = session.password;
    gStParEmp = QStringLiteral("1");
    gStCodiUsua = session.user;
    gStPassUsua = session.password;
    gStCodiEmpr = QStringLiteral("1");
    gStTipoUsuario = QStringLiteral("A");
    gStAliasCnx = QStringLiteral("DBBrovan");
    TApplication::Instance()->Tag = 1;
}

template <typename T> void Free(T *&object)
{
    T *doomed = object;
    object = nullptr;
    TApplication::Instance()->Release(doomed);
    delete doomed;
}

void ThroughExports(benchmark::State &state, BenchDatabase *db)
{
    const TSessionInfo session = db->Session();
    SetSession(session);
    for (auto _ : state) {
        const WId handle = gLoad(nullptr, Wide(session.protocol), u"DBBrovan", Wide(session.server), Wide(session.user),
                                 Wide(session.password), u"1", u"", u"20.0;2026-01-01");
        QPointer<QWidget> form = QWidget::find(handle);
        if (form.isNull()) {
            state.SkipWithError("no window for the handle of the load");
            gUnload();
            return;
        }
        gUnload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!form.isNull()) {
            state.SkipWithError("the unload left the form alive");
            return;
        }
    }
}

void DirectObjects(benchmark::State &state, BenchDatabase *db)
{
    SetSession(db->Session());
    for (auto _ : state) {
        CrearFormas();
        QPointer<QWidget> form = QWidget::find(frmNmDlict->winId());
        benchmark::DoNotOptimize(form.data());
        Free(Captura);
        frmNmDlict->close();
        Free(frmNmDlict);
        Free(DtmNmDlict);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!form.isNull()) {
            state.SkipWithError("the form stayed alive");
            return;
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int records = 0;
    if (qEnvironmentVariableIsSet("BROVAN_BENCH_ROWS") ||
        std::any_of(argv + 1, argv + argc, [](const char *arg) { return std::strncmp(arg, "--rows=", 7) == 0; }))
        records = BenchRows(argc, argv, 0);
    benchmark::Initialize(&argc, argv);
    auto *application = TApplication::Instance();
    application->ErrorDisplay = [](const QString &text) {
        ++gErrors;
        std::fprintf(stderr, "error: %s\n", qPrintable(text));
    };
    application->MessageBox = [](const QString &text, const QString &, TApplication::MessageButtons) {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        return 1;
    };

    QElapsedTimer opening;
    opening.start();
    void *library = dlopen(BROVAN_MODULE_FILE, RTLD_NOW | RTLD_LOCAL);
    const double openMs = opening.nsecsElapsed() / 1e6;
    if (!library) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    gLoad = reinterpret_cast<LoadDllWFn>(dlsym(library, "KOpLoadDllW"));
    gUnload = reinterpret_cast<VoidFn>(dlsym(library, "KOpUnLoadDll"));
    if (!gLoad || !gUnload) {
        std::fprintf(stderr, "the module lacks its load or unload export\n");
        return 1;
    }
    std::printf("dlopen of the module (once per process): %.2f ms\n", openMs);

    for (const QString &backend : BenchBackends()) {
        const std::string name = backend.toStdString();
        try {
            BenchDatabase db(backend, records, true);
            benchmark::ClearRegisteredBenchmarks();
            benchmark::RegisterBenchmark(("direct_objects/" + name).c_str(), DirectObjects, &db)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            benchmark::RegisterBenchmark(("load_unload_exports/" + name).c_str(), ThroughExports, &db)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            RatioReporter reporter;
            benchmark::RunSpecifiedBenchmarks(&reporter);
            reporter.PrintResult("module load to window handle and unload", name, "load_unload_exports/" + name,
                                 "direct_objects/" + name, 1.5);
        } catch (const Exception &error) {
            std::fprintf(stderr, "%s: %s\n", name.c_str(), error.what());
            return 1;
        }
    }
    benchmark::Shutdown();
    // The module stays mapped: Qt keeps its metatypes registered for the life of the process.
    return gErrors == 0 ? 0 : 1;
}
