// Many load and unload cycles of the real RArEzadu.vqmx, as a host that opens the program again
// and again in one session: every cycle (data module opened on the demo database, main form and
// lookup dialog made, all freed again) gives back what it took. The form is not shown: what Qt's
// painting caches keep is Qt's, not the module's. The resident memory after the
// warm-up cycles stays put; under AddressSanitizer, LeakSanitizer also checks at exit that
// nothing allocated by a cycle is left unreachable. A host may also unload the library itself
// between two openings (dlclose, then dlopen again): the module leaves nothing behind that points
// into its unmapped code, and it works as new after each reload.

#include "TApplication.h"
#include "TestDatabases.h"
#include "TestSupport.h"
#include "Ugnnorma.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define BROVAN_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BROVAN_ASAN 1
#endif
#endif

namespace {

using LoadDllWFn = WId (*)(void *, const char16_t *, const char16_t *, const char16_t *, const char16_t *,
                           const char16_t *, const char16_t *, const char16_t *, const char16_t *);
using VoidFn = void (*)();

const char16_t *Wide(const QString &text) { return reinterpret_cast<const char16_t *>(text.utf16()); }

// Resident set size of this process, in bytes, after the allocator has given back what it
// holds free, so that the figure follows what is in use rather than the heap's fragmentation.
qint64 ResidentBytes()
{
    malloc_trim(0);
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().simplified().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * sysconf(_SC_PAGESIZE) : -1;
}

// BROVAN_MODULE_CYCLES overrides the count (a slower sanitizer build may ask for fewer).
int Cycles()
{
    bool ok = false;
    const int cycles = qEnvironmentVariableIntValue("BROVAN_MODULE_CYCLES", &ok);
    return ok && cycles > 0 ? cycles : 1000;
}

TEST(ModuleLoadCycles, GiveBackWhatTheyTake)
{
    void *library = dlopen(RARZADU_MODULE_FILE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto load = reinterpret_cast<LoadDllWFn>(dlsym(library, "KOpLoadDllW"));
    auto unload = reinterpret_cast<VoidFn>(dlsym(library, "KOpUnLoadDll"));
    ASSERT_TRUE(load && unload);

    TestDemoDatabase database;
    ASSERT_TRUE(database.IsReady());
    MessageRecorder recorder;
    const TSessionInfo session = database.Session();
    gStCodiUsua = session.user;
    gStPassUsua = session.password;
    gStCodiEmpr = QStringLiteral("1");
    gStTipoUsuario = QStringLiteral("A");
    TApplication::Instance()->Tag = 1;

    const int cycles = Cycles();
    // A tenth of the cycles warm up (at least one, at most a hundred), so that a short run still
    // has a figure to compare with.
    const int warmUp = std::clamp(cycles / 10, 1, 100);
    qint64 afterWarmUp = 0;
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        const WId handle = load(nullptr, Wide(session.protocol), u"DBBrovan", Wide(session.server), Wide(session.user),
                                Wide(session.password), u"1", u"", u"20.0;2026-01-01");
        QPointer<QWidget> form = QWidget::find(handle);
        ASSERT_FALSE(form.isNull()) << "cycle " << cycle;
        QCoreApplication::processEvents();
        unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(form.isNull()) << "cycle " << cycle;
        ASSERT_TRUE(recorder.errors.isEmpty()) << "cycle " << cycle << ": " << recorder.errors.join('\n').toStdString();
        if (cycle == warmUp)
            afterWarmUp = ResidentBytes();
    }
    const qint64 atEnd = ResidentBytes();
    const double growthMb = double(atEnd - afterWarmUp) / (1024.0 * 1024.0);
    std::printf("module load cycles: %d; resident after cycle %d: %.1f MB, after cycle %d: %.1f MB, growth %.2f MB\n",
                cycles, warmUp, afterWarmUp / (1024.0 * 1024.0), cycles, atEnd / (1024.0 * 1024.0), growthMb);
    ASSERT_GT(afterWarmUp, 0);
#ifndef BROVAN_ASAN
    EXPECT_LT(growthMb, 5.0) << "resident memory grows with every cycle";
#else
    // The sanitizer's allocator keeps freed memory in quarantine and never gives it back, so
    // resident size says nothing here: LeakSanitizer's check at exit is the measure of this build.
    (void)growthMb;
#endif
    EXPECT_EQ(dlclose(library), 0) << dlerror();
}

// The whole library unloaded and loaded again, each time opened on the demo database, its
// window found, closed and freed; each reload is a fresh mapping (the old one really went).
TEST(ModuleLoadCycles, LibraryUnloadedAndLoadedAgain)
{
    TestDemoDatabase database;
    ASSERT_TRUE(database.IsReady());
    MessageRecorder recorder;
    const TSessionInfo session = database.Session();
    gStCodiUsua = session.user;
    gStPassUsua = session.password;
    gStCodiEmpr = QStringLiteral("1");
    gStTipoUsuario = QStringLiteral("A");
    TApplication::Instance()->Tag = 1;

    // Fewer than the load cycles: each mapping costs the loader's work of a whole library.
    const int reloads = std::clamp(Cycles() / 10, 2, 50);
    for (int reload = 1; reload <= reloads; ++reload) {
        void *library = dlopen(RARZADU_MODULE_FILE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << "reload " << reload << ": " << dlerror();
        auto load = reinterpret_cast<LoadDllWFn>(dlsym(library, "KOpLoadDllW"));
        auto unload = reinterpret_cast<VoidFn>(dlsym(library, "KOpUnLoadDll"));
        ASSERT_TRUE(load && unload);
        for (int open = 0; open < 2; ++open) {
            const WId handle = load(nullptr, Wide(session.protocol), u"DBBrovan", Wide(session.server),
                                    Wide(session.user), Wide(session.password), u"1", u"", u"20.0;2026-01-01");
            QPointer<QWidget> form = QWidget::find(handle);
            ASSERT_FALSE(form.isNull()) << "reload " << reload;
            QCoreApplication::processEvents();
            unload();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            ASSERT_TRUE(form.isNull()) << "reload " << reload;
        }
        ASSERT_TRUE(recorder.errors.isEmpty())
            << "reload " << reload << ": " << recorder.errors.join('\n').toStdString();
        ASSERT_EQ(dlclose(library), 0) << dlerror();
        // Gone from the process: a lookup without loading finds nothing.
        EXPECT_EQ(dlopen(RARZADU_MODULE_FILE, RTLD_NOW | RTLD_NOLOAD), nullptr)
            << "reload " << reload << ": still mapped";
    }
    // Events and timers after the last unload reach nothing of the module.
    QCoreApplication::processEvents();
    std::printf("module library unloaded and loaded again %d times\n", reloads);
}

} // namespace
