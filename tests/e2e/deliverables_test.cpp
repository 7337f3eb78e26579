#include "KVTestSupport.h"

#include "runtime/KVInstall.h"
#include "runtime/KVLog.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <dlfcn.h>

#include <gtest/gtest.h>

TEST(ModulesLibrary, LogExportIsBoundByNameAndWritesTheLog)
{
    KVTest::TempInstallation install;
    const QString path = KVTest::buildTree() + "Modules/KVModules.so";
    void* library = dlopen(path.toUtf8().constData(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();

    // Each export writes at its own level.
    using LogFn = void (*)(const char*, const char*);
    const std::pair<const char*, const char*> levels[] = {{"Debug", "DEBUG"},
                                                          {"Info", "INFO"},
                                                          {"Warn", "WARN"},
                                                          {"Error", "ERROR"},
                                                          {"Fatal", "FATAL"}};
    for (const auto& [name, level] : levels) {
        auto log = reinterpret_cast<LogFn>(dlsym(library, name));
        ASSERT_NE(log, nullptr) << name;
        log("KVModules", "模块日志");
        const QStringList lines = KVTest::readLines(KVRuntime::FrameworkLogFile());
        ASSERT_FALSE(lines.isEmpty()) << name;
        EXPECT_TRUE(lines.last().endsWith(
            QStringLiteral("[%1] [KVModules] 模块日志").arg(QLatin1String(level))))
            << name << ": " << lines.last().toStdString();
    }
    dlclose(library);
}

namespace {

// The names the library's sources export: every function declared with KV_EXPORT_C.
QSet<QString> declaredExports()
{
    static const QRegularExpression declaration(
        QStringLiteral(R"(KV_EXPORT_C[^(;{]*?\b(\w+)\s*\()"));
    QSet<QString> names;
    QDirIterator sources(QStringLiteral(KV_MODULES_SOURCE_DIR), {QStringLiteral("*.cpp")},
                         QDir::Files, QDirIterator::Subdirectories);
    while (sources.hasNext()) {
        const QString text = QString::fromUtf8(KVTest::readFile(sources.next()));
        for (const QRegularExpressionMatch& m : declaration.globalMatch(text))
            names.insert(m.captured(1));
    }
    return names;
}

// The symbols a shared object defines in its dynamic symbol table, as nm lists them.
QSet<QString> definedDynamicSymbols(const QString& library)
{
    QProcess nm;
    nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"),
                                    QStringLiteral("--format=posix"), library});
    if (!nm.waitForFinished(30000) || nm.exitCode() != 0) {
        ADD_FAILURE() << "nm failed: " << nm.readAllStandardError().toStdString();
        return {};
    }
    // Markers the linker defines in every shared object.
    static const QSet<QString> linkerMarkers{"_edata", "_end", "__bss_start", "_init", "_fini"};
    QSet<QString> names;
    for (const QByteArray& line : nm.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        const QString name = QString::fromUtf8(fields.value(0));
        // Weak ("V") and unique ("u") objects are the type information and local statics of
        // standard-library templates, which the compiler emits with default visibility
        // whatever the build asks; functions and data of the library itself are never such.
        // The same holds for instantiations in the standard library's own namespace.
        const QByteArray type = fields.value(1);
        static const QByteArrayList standardPrefixes{"_ZNSt", "_ZNKSt", "_ZZNSt", "_ZSt"};
        const bool standard =
            std::any_of(standardPrefixes.begin(), standardPrefixes.end(),
                        [&](const QByteArray& p) { return fields.value(0).startsWith(p); });
        if (type == "V" || type == "u" || standard)
            continue;
        if (!name.isEmpty() && !linkerMarkers.contains(name))
            names.insert(name);
    }
    return names;
}

// Whether `binary` itself defines the symbol, as nm lists its symbol table.
bool definesSymbol(const QString& binary, const QString& symbol)
{
    QProcess nm;
    nm.start(QStringLiteral("nm"),
             {QStringLiteral("--defined-only"), QStringLiteral("--format=posix"), binary});
    if (!nm.waitForFinished(30000) || nm.exitCode() != 0) {
        ADD_FAILURE() << "nm failed on " << binary.toStdString() << ": "
                      << nm.readAllStandardError().toStdString();
        return false;
    }
    for (const QByteArray& line : nm.readAllStandardOutput().split('\n'))
        if (line.split(' ').value(0) == symbol.toUtf8())
            return true;
    return false;
}

} // namespace

// The core is linked into every binary, but its GBK text, with the converters each copy would
// open, only into the runtime library, which the others share.
TEST(Deliverables, GbkTextIsDefinedInTheRuntimeLibraryAlone)
{
    const QString decode = QStringLiteral("_ZN3Gbk6decodeERK10QByteArray");
    EXPECT_TRUE(definesSymbol(KVTest::buildTree() + "libkvruntime.so", decode));
    for (const char* binary : {"KVPortalnew", "Modules/KVModules.so", "KVDataMgrTools"})
        EXPECT_FALSE(definesSymbol(KVTest::buildTree() + binary, decode)) << binary;
}

TEST(ModulesLibrary, ExportsNothingButItsNamedExports)
{
    const QSet<QString> declared = declaredExports();
    ASSERT_TRUE(declared.contains("Info")) << "the source scan found no exports";
    const QSet<QString> exported =
        definedDynamicSymbols(KVTest::buildTree() + "Modules/KVModules.so");
    ASSERT_FALSE(exported.isEmpty());

    QStringList unexpected = QSet<QString>(exported).subtract(declared).values();
    QStringList missing = QSet<QString>(declared).subtract(exported).values();
    unexpected.sort();
    missing.sort();
    EXPECT_TRUE(unexpected.isEmpty())
        << "exported but not named: " << unexpected.join(", ").toStdString();
    EXPECT_TRUE(missing.isEmpty())
        << "named but not exported: " << missing.join(", ").toStdString();
}

TEST(Portal, FirstStartLaysTheDefaultTreeWritesItsLogAndWaitsForTheLogin)
{
    KVTest::TempInstallation install(false);
    ASSERT_TRUE(KVTest::layBuildTreePrograms(install.root()));
    QProcess portal;
    portal.setProgram(KVTest::buildTree() + "KVPortalnew");
    portal.setArguments({"FrameCode=A01"});
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KVPORTAL_HOME", install.root());
    env.insert("KVPORTAL_DRIVES", install.root() + "drives");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    portal.setProcessEnvironment(env);
    portal.start();
    ASSERT_TRUE(portal.waitForStarted());

    // The default tree carries what a first start needs to reach the login window.
    const QString log =
        install.file("Log/Debug_") + QDate::currentDate().toString("yyyyMM") + ".log";
    (void)KVTest::waitWhileRunning(
        portal, [&] { return !KVTest::readLines(log).filter("KVPortalnew: running").isEmpty(); },
        60000);
    EXPECT_EQ(portal.state(), QProcess::Running) << portal.readAllStandardError().toStdString();
    portal.kill();
    portal.waitForFinished();

    EXPECT_TRUE(KVRuntime::HasInstallation(install.root()));
    const QStringList logs = QDir(install.file("Log")).entryList({"Debug_*.log"});
    ASSERT_EQ(logs.size(), 1);
    const QStringList lines = KVTest::readLines(install.file("Log/") + logs.first());
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.first().contains("default installation laid"));
}
