/*
 * Asks a library of the installation for the database paths and connection names of the
 * sub-applications, and counts the files that exist. The library fills two text buffers, which are
 * parsed into codes with items and then joined by code and position. Counting resolves each path
 * against the sub-application's folder before testing it. The binding to the library is static
 * state shared by all callers under a mutex.
 */
#include "settings/f_SubAppDBPaths.h"

#include "platform/KVPaths.h"
#include "runtime/KVSubApps.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <dlfcn.h>
#include <memory>

namespace SubAppDBPaths {
namespace {

// Each list receives one line "<code>=<item>|<item>..." per sub-application (UTF-8).
using TGetSubAppDBPathLst = bool (*)(char* paths, int pathsSize, char* names, int namesSize);
// Size in bytes of each of the two buffers; the last byte is kept for the terminator, which leaves
// 102399 for text.
constexpr int ListBufferSize = 102400;

// The library reads the list beside itself: the binding follows the installation root when
// that changes (a process that works on several installations in turn).
TGetSubAppDBPathLst boundProc(QString& error)
{
    static QMutex mutex;
    static QString boundFile;
    static void* handle = nullptr;
    static TGetSubAppDBPathLst proc = nullptr;
    QMutexLocker lock(&mutex);
    const QString file = KVPaths::installRoot() + QStringLiteral("Modules/") +
                         KVPaths::libraryFileName(QStringLiteral("ZEDIZoz.dll"));
    // A new root drops the pointers but does not unload the old library, so a function pointer
    // already returned to another thread stays valid.
    if (file != boundFile) {
        boundFile = file;
        handle = nullptr;
        proc = nullptr;
    }
    // Only success is remembered: after a failed load or lookup the next call tries again.
    if (proc)
        return proc;
    if (!handle)
        handle = ::dlopen(QFile::encodeName(file).constData(), RTLD_NOW);
    if (!handle) {
        error = QStringLiteral("loadLibrary[%1] Error ! [LastErrCode:%2] ")
                    .arg(file, QString::fromLocal8Bit(::dlerror()));
        return nullptr;
    }
    proc = reinterpret_cast<TGetSubAppDBPathLst>(::dlsym(handle, "GetSubAppDBPathLst"));
    if (!proc)
        error = QStringLiteral("GetSubAppDBPathLst 未找到[%1]").arg(file);
    return proc;
}

// "02=a|b" lines into code -> items, in order.
std::vector<std::pair<QString, QStringList>> parseLines(const char* text)
{
    std::vector<std::pair<QString, QStringList>> lines;
    for (const QString& line : QString::fromUtf8(text).split(u'\n', Qt::SkipEmptyParts)) {
        const int eq = line.indexOf(u'=');
        // A line without "=" or with nothing before it has no code and is skipped.
        if (eq <= 0)
            continue;
        // Doubled backslashes become single ones, so C:\\data\\a.db turns into C:\data\a.db.
        const QString value =
            line.mid(eq + 1).trimmed().replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
        lines.emplace_back(line.left(eq).trimmed(), value.split(u'|', Qt::SkipEmptyParts));
    }
    return lines;
}

} // namespace

bool GetSubAppDBPathLst(std::vector<TSubAppDB>& databases, QString& error)
{
    databases.clear();
    const TGetSubAppDBPathLst proc = boundProc(error);
    if (!proc)
        return false;
    // The buffers start zeroed, so a list the library leaves untouched parses as empty.
    std::unique_ptr<char[]> paths(new char[ListBufferSize]());
    std::unique_ptr<char[]> names(new char[ListBufferSize]());
    if (!proc(paths.get(), ListBufferSize, names.get(), ListBufferSize)) {
        error = QStringLiteral("GetSubAppDBPathLst 调用失败");
        return false;
    }
    // Parsing reads up to a zero byte; this one bounds it even if the library filled a buffer to
    // its end.
    paths[ListBufferSize - 1] = names[ListBufferSize - 1] = 0;
    const auto nameLines = parseLines(names.get());
    for (const auto& [code, items] : parseLines(paths.get())) {
        QStringList connectionNames;
        for (const auto& [nameCode, nameItems] : nameLines)
            if (nameCode.compare(code, Qt::CaseInsensitive) == 0)
                connectionNames = nameItems;
        // Paths and names pair by position. For "02=a|b" with names "02=x", a gets x and b an
        // empty name, because value() returns an empty string past the end.
        for (int i = 0; i < items.size(); ++i)
            databases.push_back({code, items[i], connectionNames.value(i)});
    }
    return true;
}

QString LocalDBFile(const QString& path, const QString& folder)
{
    const QString trimmed = path.trimmed();
    // "C:\a.db" counts as absolute, but "C:a.db" does not, as its third character is no slash.
    const bool hasDrive = trimmed.size() > 2 && trimmed.at(1) == u':' &&
                          (trimmed.at(2) == u'\\' || trimmed.at(2) == u'/');
    if (hasDrive || trimmed.startsWith(u'/'))
        return KVPaths::toLocalForm(trimmed);
    // One leading backslash is dropped so that "\data\a.db" is taken below the folder and not from
    // a root.
    return KVPaths::toLocalForm(trimmed.startsWith(u'\\') ? trimmed.mid(1) : trimmed, folder);
}

bool CountExistingDBFiles(QHash<QString, int>& counts, QString& error)
{
    counts.clear();
    std::vector<TSubAppDB> databases;
    if (!GetSubAppDBPathLst(databases, error))
        return false;
    for (const TSubAppDB& db : databases) {
        const QString file = LocalDBFile(db.path, SubApps::GetSubAppPath(db.code));
        // Adding 0 still creates the entry, so a code whose files are all missing appears with 0.
        counts[db.code] += QFileInfo::exists(file) ? 1 : 0;
    }
    return true;
}

} // namespace SubAppDBPaths
