#include "datamgr/DMDatabases.h"

#include "datamgr/DMLog.h"
#include "platform/KVPaths.h"
#include "runtime/KVConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <dlfcn.h>
#include <memory>

namespace DataMgr {
namespace {

// Each list holds one line "<code>=<item>|<item>..." per sub-application (UTF-8).
using TGetSubAppDBPathLst = bool (*)(char* paths, int pathsSize, char* names, int namesSize);
constexpr int ListBufferSize = 102400;

TGetSubAppDBPathLst boundProc(QString& error)
{
    static QMutex mutex;
    static void* handle = nullptr;
    static TGetSubAppDBPathLst proc = nullptr;
    QMutexLocker lock(&mutex);
    if (proc)
        return proc;
    const QString file = KVRuntime::GetAppPath() + QStringLiteral("Modules/") +
                         KVPaths::libraryFileName(QStringLiteral("ZEDIZoz.dll"));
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
        if (eq <= 0)
            continue;
        const QString value =
            line.mid(eq + 1).trimmed().replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
        lines.emplace_back(line.left(eq).trimmed(), value.split(u'|', Qt::SkipEmptyParts));
    }
    return lines;
}

} // namespace

bool CallGetSubAppDBPathLst(std::vector<TSubAppDB>& databases)
{
    databases.clear();
    QString error;
    const TGetSubAppDBPathLst proc = boundProc(error);
    if (!proc) {
        WriteDBBackupLog(error);
        return false;
    }
    std::unique_ptr<char[]> paths(new char[ListBufferSize]());
    std::unique_ptr<char[]> names(new char[ListBufferSize]());
    if (!proc(paths.get(), ListBufferSize, names.get(), ListBufferSize)) {
        WriteDBBackupLog(QStringLiteral("CallGetSubAppDBPathLst Err:"));
        return false;
    }
    paths[ListBufferSize - 1] = names[ListBufferSize - 1] = 0;
    const auto nameLines = parseLines(names.get());
    for (const auto& [code, items] : parseLines(paths.get())) {
        QStringList connectionNames;
        for (const auto& [nameCode, nameItems] : nameLines)
            if (nameCode.compare(code, Qt::CaseInsensitive) == 0)
                connectionNames = nameItems;
        for (int i = 0; i < items.size(); ++i)
            databases.push_back({code, items[i], connectionNames.value(i)});
    }
    return true;
}

QString ResolveDBPath(const QString& path, const QString& root)
{
    const QString local = QString(path).replace(u'\\', u'/');
    return QDir::isAbsolutePath(local) ? QDir::cleanPath(local)
                                       : QDir::cleanPath(QDir(root).filePath(local));
}

} // namespace DataMgr
