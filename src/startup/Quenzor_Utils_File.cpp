/*
 * Works on path text alone, accepting both slash kinds, and expands macros at the start of a path.
 * JoinRelativePath first passes its second argument through RelativePath, so an absolute target
 * under the same root becomes a climb from the base, then consumes the leading ".." parts one by
 * one. ExpandPathMacro takes the names from SplitMacro and asks macroValue for each until one
 * gives text. Slash positions are 1-based with -1 for none, so callers test for > 0 and subtract
 * one to index.
 */
#include "startup/Quenzor_Utils_File.h"

#include "platform/KVRegistry.h"
#include "startup/Quenzor_Utils_String.h"

#include <optional>

namespace {

bool isSlash(QChar c)
{
    return c == u'\\' || c == u'/';
}

const QStringList RegistryRoots = {
    QStringLiteral("HKEY_CLASSES_ROOT"),     QStringLiteral("HKEY_CURRENT_USER"),
    QStringLiteral("HKEY_LOCAL_MACHINE"),    QStringLiteral("HKEY_USERS"),
    QStringLiteral("HKEY_PERFORMANCE_DATA"), QStringLiteral("HKEY_CURRENT_CONFIG"),
    QStringLiteral("HKEY_DYN_DATA"),
};

// The stand-in keeps the user's and the machine's registry; the other roots hold nothing.
std::optional<KVRegistry::Root> storedRoot(const QString& root)
{
    // ParseRegPath accepts more roots than the two stored here; for the others macroValue ends up
    // with an empty string and the next macro name gets its turn.
    if (root.compare(QLatin1String("HKEY_CURRENT_USER"), Qt::CaseInsensitive) == 0)
        return KVRegistry::Root::CurrentUser;
    if (root.compare(QLatin1String("HKEY_LOCAL_MACHINE"), Qt::CaseInsensitive) == 0)
        return KVRegistry::Root::LocalMachine;
    return std::nullopt;
}

QString readRegistryString(KVRegistry::Root root, const QString& key, const QString& name)
{
    QString value;
    if (KVRegistry::readString(root, key, name, value) != KVRegistry::ReadStatus::Ok)
        return QString();
    return value;
}

QString macroValue(const QString& name)
{
    // The sources are tried in a fixed order: environment, the user's shell folders, the
    // machine's, then the name read as a registry reference. An empty value counts as missing at
    // each step, so a variable set to nothing does not hide a registry entry.
    const QString env = qEnvironmentVariable(name.toLocal8Bit().constData());
    if (!env.isEmpty())
        return env;
    const QString shellFolders =
        QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders");
    for (KVRegistry::Root root : {KVRegistry::Root::CurrentUser, KVRegistry::Root::LocalMachine}) {
        const QString value = readRegistryString(root, shellFolders, name);
        if (!value.isEmpty())
            return value;
    }
    QString root;
    QString key;
    QString valueName;
    if (!ParseRegPath(name, root, key, valueName))
        return QString();
    const auto stored = storedRoot(root);
    return stored ? readRegistryString(*stored, key, valueName) : QString();
}

// The components of an absolute path and its root ("C:", "" for '/'), or nothing.
std::optional<std::pair<QString, QStringList>> absoluteParts(const QString& path)
{
    QString root;
    // The drive is upper-cased because RelativePath compares roots exactly: "c:\x" and "C:\y" must
    // count as one drive. A "\\" share has neither form, so it yields nothing and RelativePath
    // returns its target unchanged.
    if (path.size() >= 2 && path[1] == u':')
        root = path.left(2).toUpper();
    else if (!path.startsWith(u'/'))
        return std::nullopt;
    const QStringList parts = SplitByCharSet(path.mid(root.size()), QStringLiteral("/\\"));
    return std::make_pair(root, parts);
}

} // namespace

QString RelativePath(const QString& base, const QString& target)
{
    const auto from = absoluteParts(base);
    const auto to = absoluteParts(target);
    if (!from || !to || from->first != to->first)
        return target;
    const int first = FirstSlashPos(base);
    const QChar sep = first > 0 ? base[first - 1] : QChar(u'/');
    const QStringList& a = from->second;
    const QStringList& b = to->second;
    qsizetype common = 0;
    // Components are compared ignoring case. Base "C:\app\bin" and target "c:\App\data\x.ini"
    // share one component; "bin" then becomes "..", giving "..\data\x.ini". Equal paths give an
    // empty string.
    while (common < a.size() && common < b.size() &&
           a[common].compare(b[common], Qt::CaseInsensitive) == 0)
        ++common;
    QStringList result;
    for (qsizetype i = common; i < a.size(); ++i)
        result << QStringLiteral("..");
    result << b.mid(common);
    return result.join(sep);
}

void StripLeadingSlashes(QString& path)
{
    qsizetype n = 0;
    while (n < path.size() && isSlash(path[n]))
        ++n;
    path.remove(0, n);
}

void StripTrailingSlashes(QString& path)
{
    while (!path.isEmpty() && isSlash(path.back()))
        path.chop(1);
}

int FirstSlashPos(const QString& path)
{
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (isSlash(path[i]))
            return static_cast<int>(i) + 1;
    }
    return -1;
}

int LastSlashPos(const QString& path)
{
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        if (isSlash(path[i]))
            return static_cast<int>(i) + 1;
    }
    return -1;
}

void RemoveLastPathPart(QString& path)
{
    // Stripping before the search makes "C:\app\" lose "app" rather than an empty part; stripping
    // again afterwards removes doubled separators. A text without a slash, such as "C:", stays as
    // it is.
    StripTrailingSlashes(path);
    const int last = LastSlashPos(path);
    if (last > 0)
        path.truncate(last - 1);
    StripTrailingSlashes(path);
}

QString JoinRelativePath(const QString& base, const QString& relative)
{
    QString joinedBase = TrimCtl(base);
    QString rest = TrimCtl(relative);
    if (joinedBase.isEmpty() || rest.isEmpty())
        return QString();
    rest = RelativePath(joinedBase, rest);
    StripTrailingSlashes(joinedBase);
    StripLeadingSlashes(rest);
    // The separator is taken before the loop, since climbing can remove every slash from the base:
    // "/a" with "../x" leaves an empty base and still gives "/x".
    const int first = FirstSlashPos(joinedBase);
    const QString sep = first > 0 ? QString(joinedBase[first - 1]) : QString();
    // With "C:\app\bin" and "..\..\data" the first pass leaves "C:\app" and "..\data", the second
    // "C:" and "data", so the result is "C:\data".
    while (rest.size() > 2 && rest.startsWith(QLatin1String("..")) && isSlash(rest[2])) {
        rest.remove(0, 3);
        StripLeadingSlashes(rest);
        RemoveLastPathPart(joinedBase);
    }
    return joinedBase + sep + rest;
}

bool IsAbsolutePath(const QString& path)
{
    if (path.startsWith(u'/'))
        return true;
    return path.size() > 2 && (path[1] == u':' || path.startsWith(QLatin1String("\\\\")));
}

bool SplitMacro(const QString& text, QString& names, QString& rest)
{
    if (!text.startsWith(u'%'))
        return false;
    const qsizetype close = text.indexOf(u'%', 1);
    if (close < 0)
        return false;
    names = text.mid(1, close - 1);
    rest = text.mid(close + 1);
    return true;
}

bool ParseRegPath(const QString& text, QString& root, QString& key, QString& valueName)
{
    const qsizetype slash = text.indexOf(u'\\');
    // The last "@" ends the key, so a key may itself contain "@". The output arguments are written
    // only once all checks have passed.
    const qsizetype at = text.lastIndexOf(u'@');
    if (slash < 0 || at < slash)
        return false;
    const QString candidate = text.left(slash);
    if (!RegistryRoots.contains(candidate, Qt::CaseInsensitive))
        return false;
    root = candidate;
    key = text.mid(slash + 1, at - slash - 1);
    valueName = text.mid(at + 1);
    return true;
}

bool ExpandPathMacro(QString& path)
{
    QString names;
    QString rest;
    if (!SplitMacro(path, names, rest))
        return false;
    // Empty names between bars are dropped, and path is changed only when a value is found.
    for (const QString& name : SplitByCharSet(names, QStringLiteral("|"))) {
        const QString value = macroValue(name);
        if (!value.isEmpty()) {
            path = value + rest;
            return true;
        }
    }
    return false;
}
