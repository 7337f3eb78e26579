#include "platform/KVPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

#include <algorithm>

namespace {

QMutex g_rootMutex;
QString g_rootOverride;

bool isDrivePath(const QString& path)
{
    return path.size() >= 2 && path[1] == u':' && path[0].isLetter();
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
    QString dir =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    return withTrailingSlash(dir);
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

bool isInside(const QString& path, const QString& folder)
{
    auto canonical = [](const QString& p) {
        QFileInfo info(p);
        const QString c = info.canonicalFilePath();
        // A path that does not exist yet is judged by its cleaned absolute form.
        return c.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : c;
    };
    const QString base = canonical(folder);
    const QString target = canonical(path);
    return target == base || target.startsWith(withTrailingSlash(base));
}

} // namespace KVPaths
