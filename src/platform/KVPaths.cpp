#include "platform/KVPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <algorithm>

#include <climits>
#include <unistd.h>

namespace {

QMutex g_rootMutex;
QString g_rootOverride;

bool isDrivePath(const QString& path)
{
    return path.size() >= 2 && path[1] == u':' && path[0].isLetter();
}

// The file mapped at `address` in this process, from /proc/self/maps, whose paths are absolute
// whatever the current folder is or was when the object was loaded.
QString mappedFileAt(quintptr address)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    // Read whole: a file of /proc reports no size, so QFile would see its end at once.
    const QList<QByteArray> lines = maps.readAll().split('\n');
    for (const QByteArray& line : lines) {
        // "start-end perms offset dev inode   /path/of/file"
        const qsizetype dash = line.indexOf('-');
        const qsizetype space = line.indexOf(' ');
        if (dash <= 0 || space <= dash)
            continue;
        bool startOk = false;
        bool endOk = false;
        const quintptr start = line.left(dash).toULongLong(&startOk, 16);
        const quintptr end = line.mid(dash + 1, space - dash - 1).toULongLong(&endOk, 16);
        if (!startOk || !endOk || address < start || address >= end)
            continue;
        const qsizetype slash = line.indexOf('/');
        return slash < 0 ? QString() : QFile::decodeName(line.mid(slash).trimmed());
    }
    return {};
}

// The folder of the runtime library holding this code (or of the program, should the code be
// linked into it). The current folder plays no part, so any host that loads the suite's
// libraries, with or without a Qt application, finds their installation.
QString codeRoot()
{
    QString object = mappedFileAt(reinterpret_cast<quintptr>(&KVPaths::installRoot));
    if (object.isEmpty())
        object = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return KVPaths::withTrailingSlash(QFileInfo(object).absolutePath());
}

} // namespace

namespace KVPaths {

QString withTrailingSlash(const QString& folder)
{
    if (folder.isEmpty() || folder.endsWith(u'/'))
        return folder;
    return folder + u'/';
}

QString installRoot()
{
    {
        QMutexLocker lock(&g_rootMutex);
        if (!g_rootOverride.isEmpty())
            return g_rootOverride;
    }
    const QString home = qEnvironmentVariable("KVPORTAL_HOME");
    if (!home.isEmpty())
        return withTrailingSlash(QDir(home).absolutePath());
    static const QString root = codeRoot();
    return root;
}

void setInstallRoot(const QString& folder)
{
    QMutexLocker lock(&g_rootMutex);
    g_rootOverride = folder.isEmpty() ? QString() : withTrailingSlash(QDir(folder).absolutePath());
}

QString drivesRoot()
{
    const QString configured = qEnvironmentVariable("KVPORTAL_DRIVES");
    if (!configured.isEmpty())
        return withTrailingSlash(QDir(configured).absolutePath());
    return withTrailingSlash(QDir::homePath() + QStringLiteral("/.local/share/KVPortal/drives"));
}

QString driveFolder(QChar letter)
{
    return drivesRoot() + letter.toUpper() + u'/';
}

QString toLocalForm(const QString& path, const QString& base)
{
    QString p = path.trimmed();
    p.replace(u'\\', u'/');
    if (isDrivePath(p)) {
        QString rest = p.mid(2);
        while (rest.startsWith(u'/'))
            rest.remove(0, 1);
        return QDir::cleanPath(driveFolder(p[0]) + rest);
    }
    if (p.startsWith(u'/'))
        return QDir::cleanPath(p);
    const QString root = base.isEmpty() ? installRoot() : withTrailingSlash(base);
    return QDir::cleanPath(root + p);
}

QString resolveCaseInsensitive(const QString& path)
{
    if (path.isEmpty() || QFileInfo::exists(path))
        return path;
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    QString current = path.startsWith(u'/') ? QStringLiteral("/") : QString();
    for (int i = 0; i < parts.size(); ++i) {
        const QString candidate = current + parts[i];
        if (!QFileInfo::exists(candidate)) {
            const QDir dir(current.isEmpty() ? QStringLiteral(".") : current);
            const QStringList entries = dir.entryList(QDir::AllEntries | QDir::Hidden |
                                                      QDir::System | QDir::NoDotAndDotDot);
            auto match = std::find_if(entries.begin(), entries.end(), [&](const QString& e) {
                return e.compare(parts[i], Qt::CaseInsensitive) == 0;
            });
            if (match == entries.end())
                return path;
            current += *match;
        } else {
            current = candidate;
        }
        if (i + 1 < parts.size())
            current += u'/';
    }
    return current;
}

QString fromConfig(const QString& path, const QString& base)
{
    return resolveCaseInsensitive(toLocalForm(path, base));
}

namespace {
QString replaceSuffix(const QString& name, const QString& from, const QString& to)
{
    QString local = name;
    local.replace(u'\\', u'/');
    if (local.endsWith(from, Qt::CaseInsensitive))
        return local.left(local.size() - from.size()) + to;
    return local;
}
} // namespace

QString libraryFileName(const QString& configuredName)
{
    return replaceSuffix(configuredName, QStringLiteral(".dll"), QStringLiteral(".so"));
}

QString programFileName(const QString& configuredName)
{
    return replaceSuffix(configuredName, QStringLiteral(".exe"), QString());
}

namespace {

// What a link holds, as written (a relative target stays relative to the link's folder).
QString linkText(const QString& link)
{
    char target[PATH_MAX];
    const ssize_t size = ::readlink(QFile::encodeName(link).constData(), target, sizeof target);
    return size > 0 ? QFile::decodeName(QByteArray(target, size)) : QString();
}

// The path the system opens for `path`, component by component as the kernel walks it: a link
// is followed where it stands (so "link/.." leaves the link's target), also a dangling one,
// which a creating open would follow; the part below the last existing folder is taken as
// written. Empty when links loop.
QString resolvedPath(const QString& path)
{
    // Not QFileInfo::absoluteFilePath(): it drops "x/.." before x is known.
    const QString absolute = path.startsWith(u'/') ? path : QDir::currentPath() + u'/' + path;
    QStringList pending = absolute.split(u'/', Qt::SkipEmptyParts);
    std::reverse(pending.begin(), pending.end());
    QString current = QStringLiteral("/");
    int links = 0;
    bool missing = false;
    while (!pending.isEmpty()) {
        const QString part = pending.takeLast();
        if (part == u'.')
            continue;
        if (part == QLatin1String("..")) {
            current = QFileInfo(current).path();
            continue;
        }
        const QString next = withTrailingSlash(current) + part;
        const QFileInfo info(next);
        if (!missing && info.isSymLink()) {
            if (++links > 40)
                return {};
            const QString link = linkText(next);
            QStringList target = link.split(u'/', Qt::SkipEmptyParts);
            if (link.startsWith(u'/'))
                current = QStringLiteral("/");
            std::reverse(target.begin(), target.end());
            pending += target;
            continue;
        }
        missing = missing || !info.exists();
        current = next;
    }
    return current;
}

} // namespace

bool isInside(const QString& path, const QString& folder)
{
    if (path.trimmed().isEmpty() || folder.trimmed().isEmpty())
        return false;
    const QString base = resolvedPath(folder);
    const QString target = resolvedPath(path);
    if (base.isEmpty() || target.isEmpty())
        return false;
    // Whole components: "/a/portal2" is not inside "/a/portal".
    return target == base || target.startsWith(withTrailingSlash(base));
}

bool isSingleFileName(const QString& name)
{
    if (name.isEmpty() || name == u"." || name == u"..")
        return false;
    return std::none_of(name.cbegin(), name.cend(), [](QChar c) {
        return c == u'/' || c == u'\\' || c == u':' || c.unicode() < 0x20 || c == u'\x7f';
    });
}

} // namespace KVPaths
