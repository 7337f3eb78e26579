// The browser plug-in of the built modules library, used exactly as the browser uses it: the
// factory bound by name, the C interface, page values made by the caller.
#include "KVTestSupport.h"
#include "core/Gbk.h"
#include "foundation/f_BrowsePluginIntf.h"
#include "foundation/f_WebValues.h"
#include "platform/IniFile.h"
#include "platform/KVExport.h"
#include "runtime/KVConfig.h"
#include "runtime/KVFunctions.h"
#include "runtime/KVLog.h"
#include "runtime/KVSession.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QTemporaryDir>
#include <QWaitCondition>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <thread>

class QObject;
class QWidget;

namespace {

// What the portal's browser export was asked to open.
struct TOpenedUrl
{
    QString url;
    // Starts at a value the tests never expect, since they look for 0 or 1.
    int flag = -1;
    QString options;
    bool withParent = false;
};

// Guards g_opened, because the export can be entered by two calls on different threads at once.
QMutex g_openedMutex;
QList<TOpenedUrl> g_opened;
std::function<void()> g_whileOpening;

// Lets two calls overlap: the first to arrive waits for the second; with holdSecond, the
// second then waits until a page script has been delivered, so the first call finishes while
// the second is still running. Every wait is bounded; a wait that ran out is recorded.
class TOverlap
{
public:
    explicit TOverlap(bool holdSecond) : m_holdSecond(holdSecond) {}
    void arrive()
    {
        // The place in line is taken under the lock, so exactly one caller sees order 1. Waiting
        // releases the mutex, which lets the second caller in; its wakeAll then ends the first
        // caller's wait.
        QMutexLocker lock(&m_mutex);
        const int order = ++m_arrived;
        m_changed.wakeAll();
        if (order == 1)
            waitUntil(lock, [this] { return m_arrived == 2; });
        else if (m_holdSecond)
            waitUntil(lock, [this] { return m_scripts > 0; });
    }
    void scriptDelivered()
    {
        QMutexLocker lock(&m_mutex);
        ++m_scripts;
        m_changed.wakeAll();
    }
    bool overlapped() const
    {
        QMutexLocker lock(&m_mutex);
        // Exactly two arrivals count: a lone call, a third one or a wait that ran out gives false.
        return m_arrived == 2 && !m_timedOut;
    }

private:
    template <typename Condition> void waitUntil(QMutexLocker<QMutex>& lock, Condition done)
    {
        // A wait can end without its condition holding, so the condition is tested again after
        // each wake. The limit of 10000 ms applies to a single wait and starts afresh after each
        // wake. On a timeout the caller goes on instead of hanging, and the flag makes
        // overlapped() report it.
        while (!done()) {
            if (!m_changed.wait(lock.mutex(), 10000)) {
                m_timedOut = true;
                return;
            }
        }
    }

    mutable QMutex m_mutex;
    QWaitCondition m_changed;
    const bool m_holdSecond;
    int m_arrived = 0;
    int m_scripts = 0;
    bool m_timedOut = false;
};

// Points at an overlap object local to a test and owns nothing. Set it before the calls start,
// because recordScript reads it without a lock; TearDown resets it.
TOverlap* g_overlap = nullptr;

// Page callbacks: each call's data is a list of the scripts it received.
void recordScript(void* data, const char* code, const char* scriptUrl)
{
    // data is the QStringList that invoke passed along with this callback. Code and address are
    // joined by a bar, so a script with an empty address is recorded as "window.close()|".
    static_cast<QStringList*>(data)->append(QString::fromUtf8(code) + u'|' +
                                            QString::fromUtf8(scriptUrl));
    if (g_overlap)
        g_overlap->scriptDelivered();
}

} // namespace

// The portal program's export that opens a stand-alone browser window.
KV_EXPORT_C void IncMultiProcWebBrowser(QWidget* parent, const char* url, int flag, QObject*, void*,
                                        const char* options)
{
    {
        // The inner block frees the mutex before the hook runs. The hook may block until a second
        // call arrives, and that call needs this mutex to record its address; holding it here
        // would stall both until the wait ran out.
        QMutexLocker lock(&g_openedMutex);
        g_opened.append(TOpenedUrl{QString::fromUtf8(url), flag, QString::fromUtf8(options),
                                   parent != nullptr});
    }
    if (g_whileOpening)
        g_whileOpening();
}

// The library is loaded once for the suite, while each test gets a plug-in of its own from the
// factory. Tests go through invoke, which calls the C function table, and observe the outcome
// through the registered function T01, the recorded addresses, the scripts and the error text.
class PluginBridge : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // A copy of the library in a folder of its own, so its plug-in log lands there.
        s_libraryDir = new QTemporaryDir;
        const QString library = s_libraryDir->filePath(QStringLiteral("Modules/KVModules.so"));
        // Copying a file does not create missing folders, so the target folder has to exist first.
        QDir().mkpath(s_libraryDir->filePath(QStringLiteral("Modules")));
        ASSERT_TRUE(
            QFile::copy(KVTest::buildTree() + QStringLiteral("Modules/KVModules.so"), library));
        // RTLD_NOW resolves the library's functions at load time, so a missing one fails here with
        // a message from dlerror rather than in the middle of a test.
        s_library = dlopen(library.toUtf8().constData(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(s_library, nullptr) << dlerror();
        s_factory =
            reinterpret_cast<KVNewBrowsePluginFunc>(dlsym(s_library, KV_NEW_BROWSE_PLUGIN_EXPORT));
    }
    static void TearDownTestSuite()
    {
        // Each test has released its plug-in in TearDown by now, so no plug-in code is called
        // after unloading. Deleting the QTemporaryDir afterwards removes the copied library and
        // its logs.
        if (s_library)
            dlclose(s_library);
        delete s_libraryDir;
    }

    void SetUp() override
    {
        // Ends the test before a null factory could be called, which is the case when the library
        // did not load or lacks the export.
        ASSERT_NE(s_factory, nullptr);
        // The library folder is shared by the suite, so old logs are removed to let a test compare
        // whole log files with just its own lines.
        QDir(logFolder()).removeRecursively();
        m_oldAppHandle = KVRuntime::GetAppHandle();
        s_factory(&m_plugin);
        ASSERT_NE(m_plugin, nullptr);
        // The version must match exactly, while the table may be larger than the one known here:
        // entries beyond the known ones do no harm, but a shorter table would make calls read past
        // its end.
        ASSERT_EQ(m_plugin->funcs->abiVersion, KV_BROWSE_PLUGIN_ABI_VERSION);
        ASSERT_GE(m_plugin->funcs->size, sizeof(KVBrowsePluginFuncs));
        // The function counts its runs and puts "got=" before its input, so a test can tell both
        // that it ran and what text reached it. It captures the fixture and therefore has to be
        // unregistered before the fixture goes away.
        KVRuntime::RegisterFunc(QStringLiteral("T01"), [this](void*, QString& params) {
            ++m_runs;
            params = QStringLiteral("got=") + params;
            return true;
        });
    }
    void TearDown() override
    {
        KVRuntime::UnregisterFunc(QStringLiteral("T01"));
        // Gives up the reference the factory handed out; a test that adds references must release
        // them itself.
        if (m_plugin)
            m_plugin->funcs->Release(m_plugin);
        KVRuntime::SetAppHandle(m_oldAppHandle);
        QMutexLocker lock(&g_openedMutex);
        g_opened.clear();
        g_whileOpening = nullptr;
        g_overlap = nullptr;
    }

    static QString logFolder() { return s_libraryDir->filePath(QStringLiteral("Modules/Log")); }
    void setting(const char* key, const char* value)
    {
        // A failed assertion leaves only this helper, not the calling test, but it still marks the
        // test as failed.
        ASSERT_TRUE(IniFile::write(KVRuntime::GetSysConfigFile(), QStringLiteral("BrowsePlugin"),
                                   QLatin1String(key), QLatin1String(value)));
    }
    static TWebValues texts(const QStringList& values)
    {
        TWebValues args;
        for (const QString& value : values)
            args.Add()->Set(KVWebString, value);
        return args;
    }
    int invoke(const char* name, KVWebValues* args, TWebValue* result = nullptr,
               QStringList* scripts = nullptr, bool async = false)
    {
        auto fn = async ? m_plugin->funcs->InvokFuncAsync : m_plugin->funcs->InvokFunc;
        // Without a script list the callback is null as well; with one, the list travels as the
        // callback's data, so each call collects its own scripts.
        return fn(m_plugin, name, args, result, scripts ? recordScript : nullptr, scripts);
    }
    QString errorText()
    {
        return ReadInterfaceText([this](char* buffer, size_t capacity) {
            return m_plugin->funcs->GetErrorText(m_plugin, buffer, capacity);
        });
    }
    // Makes calls 0 and 1 on two threads of their own while this thread keeps its events turning.
    static void runTogether(const std::function<void(int)>& call)
    {
        // Call 0 runs on the worker and call 1 on a further thread. The join keeps the worker from
        // finishing before both are done, so results written by either can be read afterwards.
        KVTest::runOnWorker([&] {
            std::thread second(call, 1);
            call(0);
            second.join();
        });
    }
    QList<TOpenedUrl> opened()
    {
        // The list is copied while the lock is held, so the caller can examine it without locking.
        QMutexLocker lock(&g_openedMutex);
        return g_opened;
    }

    static inline QTemporaryDir* s_libraryDir = nullptr;
    static inline void* s_library = nullptr;
    static inline KVNewBrowsePluginFunc s_factory = nullptr;

    KVTest::TempInstallation m_install;
    KVBrowsePlugin* m_plugin = nullptr;
    HWND m_oldAppHandle = 0;
    // Atomic because asynchronous calls may run the registered function on another thread.
    std::atomic<int> m_runs{0};
};

TEST_F(PluginBridge, FactoryHandsOutAPluginThatInitialisesWithTheCallersBuffer)
{
    const KVBrowsePluginFuncs* f = m_plugin->funcs;
    EXPECT_EQ(f->GetRefCount(m_plugin), 1);
    EXPECT_EQ(f->AddRef(m_plugin), 2);
    // Back to one reference, the one TearDown releases.
    EXPECT_EQ(f->Release(m_plugin), 1);
    EXPECT_STREQ(f->GetPluginName(m_plugin), "KVModules.so");
    EXPECT_EQ(f->GetInitialized(m_plugin), 0);

    char buffer[256] = "Caller=portal;";
    EXPECT_EQ(f->Initialize(m_plugin, 4242, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "Caller=portal;");
    EXPECT_EQ(f->GetInitialized(m_plugin), 1);
    EXPECT_EQ(KVRuntime::GetAppHandle(), HWND(4242));

    // Finalizing twice must be harmless, and the plug-in still has to answer afterwards. With no
    // buffer, GetErrorText just reports the size needed: 1 for an empty text, which is its
    // terminator.
    f->Finalize(m_plugin);
    f->Finalize(m_plugin);
    EXPECT_EQ(f->GetErrorText(m_plugin, nullptr, 0), size_t(1));
}

TEST_F(PluginBridge, PageValuesOfEveryKindReachATextParameter)
{
    // The list may be separated by a comma and a blank, and its codes match regardless of letter
    // case: "t01" admits T01.
    setting("AuthFuncCodes", "X99, t01");
    const QDateTime date(QDate(2026, 12, 14), QTime(8, 30));
    struct Case
    {
        const char* name;
        KVWebValueKind kind;
        QVariant value;
        const char* text;
    };
    // The unsigned value lies above 2147483647, so treating it as a signed 32-bit number would
    // give -294967296 instead of 4000000000.
    const Case cases[] = {
        {"string", KVWebString, QStringLiteral("a=1;名=值"), "a=1;名=值"},
        {"int", KVWebInt, -5, "-5"},
        {"uint", KVWebUInt, 4000000000u, "4000000000"},
        {"bool", KVWebBool, true, "True"},
        {"double", KVWebDouble, 2.5, "2.5"},
        {"date", KVWebDate, date, "2026-12-14 08:30:00"},
    };
    for (const Case& c : cases) {
        TWebValues args = texts({QStringLiteral("T01")});
        args.Add()->Set(c.kind, c.value);
        // Filled beforehand so that a result the call failed to set would show up as this text.
        TWebValue result(QStringLiteral("RETURNVALUE"));
        // Page function names are matched without regard to letter case.
        EXPECT_EQ(invoke("executeauthfunc", &args, &result), 0) << c.name;
        EXPECT_EQ(result.Kind(), KVWebString) << c.name;
        EXPECT_EQ(result.Value(), QStringLiteral("got=") + QString::fromUtf8(c.text)) << c.name;
    }
    EXPECT_EQ(m_runs, int(std::size(cases)));
}

TEST_F(PluginBridge, UnknownFunctionFailsWithItsErrorTextUntilTheNextCall)
{
    TWebValues none;
    EXPECT_EQ(invoke("NoSuchFunc", &none), -1);
    EXPECT_EQ(errorText(), QStringLiteral("方法[NoSuchFunc]未注册，请检查！\r\n"));
    // Asynchronous calls report the real result too.
    EXPECT_EQ(invoke("NoSuchFunc", &none, nullptr, nullptr, true), -1);
    EXPECT_EQ(errorText(), QStringLiteral("方法[NoSuchFunc]未注册，请检查！\r\n"));

    setting("AuthFuncCodes", "T01");
    // An empty string counts as a given argument, so the call succeeds, and its success clears the
    // earlier error text.
    TWebValues args = texts({QStringLiteral("T01"), QString()});
    EXPECT_EQ(invoke("ExecuteAuthFunc", &args), 0);
    EXPECT_EQ(errorText(), QString());
}

TEST_F(PluginBridge, RefusedArgumentsFailTheCallWithoutRunningItAndAreLogged)
{
    setting("AuthFuncCodes", "T01");
    // 23:59:59 on the last day of November in China; a second later it is December.
    KVTest::FixedClockScope clock(QDateTime(QDate(2026, 11, 30), QTime(15, 59, 59), Qt::UTC));

    TWebValues nullArg = texts({QStringLiteral("T01")});
    nullArg.Add()->Set(KVWebNull, QVariant());
    EXPECT_EQ(invoke("ExecuteAuthFunc", &nullArg), -1);
    EXPECT_EQ(errorText(),
              QStringLiteral("Could not convert variant of type (Null) into type (String)\r\n"));

    clock.set(QDateTime(QDate(2026, 11, 30), QTime(16, 0, 0), Qt::UTC));
    // The method takes exactly two values, a code and its parameters; three are too many, and the
    // single one further down is too few.
    TWebValues three = texts({QStringLiteral("T01"), QStringLiteral("a"), QStringLiteral("b")});
    EXPECT_EQ(invoke("ExecuteAuthFunc", &three), -1);
    EXPECT_EQ(errorText(), QStringLiteral("Too many parameters for method ExecuteAuthFunc\r\n"));
    TWebValues one = texts({QStringLiteral("T01")});
    EXPECT_EQ(invoke("ExecuteAuthFunc", &one), -1);
    EXPECT_EQ(errorText(), QStringLiteral("Parameter 2 required for method ExecuteAuthFunc\r\n"));
    EXPECT_EQ(m_runs, 0);

    // The month in the file name follows China time, eight hours ahead of UTC: 15:59:59 UTC is
    // still November there, and 16:00:00 UTC already belongs to December.
    const QString november = logFolder() + QStringLiteral("/KVModules_日志_202611.log");
    const QString december = logFolder() + QStringLiteral("/KVModules_日志_202612.log");
    EXPECT_EQ(
        Gbk::decode(KVTest::readFile(november)),
        QStringLiteral("【2026-11-30 23:59:59】[TDefaultBrowsePlugin.DoInvokFunc]Could not convert "
                       "variant of type (Null) into type (String)\r\n"));
    EXPECT_EQ(Gbk::decode(KVTest::readFile(december)),
              QStringLiteral(
                  "【2026-12-01 00:00:00】[TDefaultBrowsePlugin.DoInvokFunc]Too many parameters "
                  "for method ExecuteAuthFunc\r\n"
                  "【2026-12-01 00:00:00】[TDefaultBrowsePlugin.DoInvokFunc]Parameter 2 "
                  "required for method ExecuteAuthFunc\r\n"));
}

TEST_F(PluginBridge, ExecuteAuthFuncRunsOnlyAllowedCodesAndLogsNoSecret)
{
    std::atomic<int> otherRuns{0};
    KVRuntime::RegisterFunc(QStringLiteral("T02"),
                            [&](void*, QString&) { return bool(++otherRuns); });
    const QString secretParams = QStringLiteral("user=me;pwd=hunter2;AccessToken=tk-123;");
    TWebValue result;

    // Nothing is allowed until the configuration says so.
    TWebValues first = texts({QStringLiteral("T01"), secretParams});
    EXPECT_EQ(invoke("ExecuteAuthFunc", &first, &result), -1);
    // T02 is registered but not listed, so being registered is not enough to be callable from a
    // page.
    setting("AuthFuncCodes", "T01;T03");
    TWebValues other = texts({QStringLiteral("T02"), secretParams});
    EXPECT_EQ(invoke("ExecuteAuthFunc", &other, &result), -1);
    EXPECT_EQ(errorText(), QStringLiteral("功能[T02]不允许从网页调用\r\n"));
    EXPECT_EQ(otherRuns, 0);
    EXPECT_EQ(m_runs, 0);

    TWebValues allowed = texts({QStringLiteral("T01"), secretParams});
    EXPECT_EQ(invoke("ExecuteAuthFunc", &allowed, &result), 0);
    // Masking concerns the log alone; the function receives the parameters unchanged.
    EXPECT_EQ(result.Value(), QStringLiteral("got=") + secretParams);
    EXPECT_EQ(m_runs, 1);

    // A request longer than the call buffer is not run; the page gets an empty reply.
    TWebValues tooLong =
        texts({QStringLiteral("T01"), QStringLiteral("token=secret-tail;") + QString(10240, u'x')});
    // The parameters come to 18 + 10240 = 10258 bytes. The call still returns 0, and the result of
    // the previous call must be replaced by an empty one.
    EXPECT_EQ(invoke("ExecuteAuthFunc", &tooLong, &result), 0);
    EXPECT_EQ(result.Value(), QString());
    EXPECT_EQ(m_runs, 1);

    const QString debugLog = QString::fromUtf8(KVTest::readFile(KVRuntime::DebugLogFile()));
    EXPECT_TRUE(debugLog.contains(QStringLiteral(
        "ExecuteFunc "
        "Err:功能[T02]不允许从网页调用,FuncCode:T02,Paramuser=me;pwd=******;AccessToken=******;")))
        << debugLog.toStdString();
    EXPECT_TRUE(debugLog.contains(QStringLiteral("FuncCode:T01,Paramtoken=******;xxx")));
    // The user name may appear in the log, but none of these values may, whether the call was
    // refused, run or too long.
    for (const char* secret : {"hunter2", "tk-123", "secret-tail"})
        EXPECT_FALSE(debugLog.contains(QLatin1String(secret))) << secret;
    KVRuntime::UnregisterFunc(QStringLiteral("T02"));
}

TEST_F(PluginBridge, AuthFuncRequestsRunOnlyWhileTheyFitTheCallBufferWithItsTerminator)
{
    setting("AuthFuncCodes", "T01");
    // The limit is 10240 bytes including the terminator and counts UTF-8 bytes, not characters:
    // 3413 characters of three bytes each already fill it.
    const struct
    {
        QString params;
        bool runs;
    } cases[] = {
        {QString(10239, u'x'), true},
        {QString(10240, u'x'), false},
        {QString(3413, u'中'), true},         // 10,239 bytes of UTF-8
        {QString(3413, u'中') + u'x', false}, // 10,240 bytes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params.toUtf8().size());
        const int runsBefore = m_runs;
        TWebValues args = texts({QStringLiteral("T01"), c.params});
        TWebValue result;
        EXPECT_EQ(invoke("ExecuteAuthFunc", &args, &result), 0);
        EXPECT_EQ(m_runs - runsBefore, c.runs ? 1 : 0);
        // The reply is four characters longer than the request, so for the largest request it
        // exceeds the request limit and must still come back whole.
        EXPECT_EQ(result.Value(), c.runs ? QStringLiteral("got=") + c.params : QString());
    }
}

TEST_F(PluginBridge, OverlappingAsynchronousCallsEachGetTheirOwnResult)
{
    setting("AuthFuncCodes", "T04");
    TOverlap overlap(false);
    KVRuntime::RegisterFunc(QStringLiteral("T04"), [&](void*, QString& params) {
        // Keeps both calls inside the function at the same time, so a result stored in a place
        // they share would be overwritten by the other call.
        overlap.arrive();
        params = QStringLiteral("reply to ") + params;
        return true;
    });
    TWebValue results[2];
    // Neither 0 nor -1, so a call that never returned a code is noticed. Each thread writes only
    // its own slot, which needs no lock.
    int codes[2] = {-2, -2};
    auto call = [&](int i) {
        TWebValues args = texts({QStringLiteral("T04"), QStringLiteral("call %1").arg(i)});
        codes[i] = invoke("ExecuteAuthFunc", &args, &results[i], nullptr, true);
    };
    runTogether(call);
    EXPECT_TRUE(overlap.overlapped());
    for (int i : {0, 1}) {
        EXPECT_EQ(codes[i], 0);
        EXPECT_EQ(results[i].Value(), QStringLiteral("reply to call %1").arg(i));
    }
    // The registered function refers to the local overlap object, so it must be gone before the
    // test returns.
    KVRuntime::UnregisterFunc(QStringLiteral("T04"));
}

TEST_F(PluginBridge, OpenUrlOpensOnlySafeAddressesAndClosesTheCallingPage)
{
    setting("TrustedHttpHosts", "intranet.example");
    struct Case
    {
        const char* url;
        const char* useCef;
        bool allowed;
        int flag;
    };
    // In these cases https opens for a host that is not listed, while http needs a listed host,
    // compared without regard to letter case. The second argument gives flag 0 for "0" and flag 1
    // for both "1" and "yes".
    const Case cases[] = {
        {"https://tax.example/page?a=1", "0", true, 0},
        {"https://tax.example/", "1", true, 1},
        {"HTTPS://tax.example/", "yes", true, 1},
        {"http://INTRANET.example/help", "1", true, 1},
        {"http://elsewhere.example/", "1", false, 0},
        {"javascript:alert(1)", "1", false, 0},
        {"file:///etc/passwd", "1", false, 0},
        {"not a url", "1", false, 0},
    };
    for (const Case& c : cases) {
        QStringList scripts;
        TWebValues args = texts({QLatin1String(c.url), QLatin1String(c.useCef)});
        EXPECT_EQ(invoke("OpenURLByZIVuredov", &args, nullptr, &scripts), c.allowed ? 0 : -1)
            << c.url;
        const QList<TOpenedUrl> calls = opened();
        if (!c.allowed) {
            // A refused address must neither open a window nor close the page that asked.
            EXPECT_TRUE(calls.isEmpty()) << c.url;
            EXPECT_TRUE(scripts.isEmpty()) << c.url;
            EXPECT_EQ(errorText(),
                      QStringLiteral("网址[%1]不允许从网页打开\r\n").arg(QLatin1String(c.url)));
            continue;
        }
        ASSERT_EQ(calls.size(), 1) << c.url;
        EXPECT_EQ(calls[0].url.toLower(), QString::fromLatin1(c.url).toLower()) << c.url;
        EXPECT_EQ(calls[0].flag, c.flag) << c.url;
        EXPECT_FALSE(calls[0].withParent);
        EXPECT_EQ(calls[0].options,
                  QStringLiteral("HideNativate=1;OpenMode=2;HideHeadBar=0;HideWebBoarder=1;"
                                 "HidePageControl=1;HideToolBar=1"));
        EXPECT_EQ(scripts, QStringList{QStringLiteral("window.close()|")}) << c.url;
        // Empties the record so the next case again finds exactly one entry. The lock ends with
        // this pass of the loop, before opened() takes the same mutex in the next one.
        QMutexLocker lock(&g_openedMutex);
        g_opened.clear();
    }
}

TEST_F(PluginBridge, OverlappingCallsCloseEachTheirOwnPage)
{
    // The second call to arrive is held in the export until the first has delivered its close
    // script. If the calls shared one callback, the first one's script could land in the other
    // list or the second one's get lost; each list must end up with exactly one script.
    TOverlap overlap(true);
    g_overlap = &overlap;
    g_whileOpening = [&] { overlap.arrive(); };
    QStringList scripts[2];
    int codes[2] = {-2, -2};
    auto call = [&](int i) {
        TWebValues args =
            texts({QStringLiteral("https://tax.example/%1").arg(i), QStringLiteral("1")});
        // Call 0 is synchronous and call 1 asynchronous, so the two entry points are tested
        // against each other.
        codes[i] = invoke("OpenURLByZIVuredov", &args, nullptr, &scripts[i], i == 1);
    };
    runTogether(call);
    EXPECT_TRUE(overlap.overlapped());
    for (int i : {0, 1}) {
        EXPECT_EQ(codes[i], 0);
        EXPECT_EQ(scripts[i], QStringList{QStringLiteral("window.close()|")}) << i;
    }
}
