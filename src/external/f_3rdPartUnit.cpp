/*
 * Supplies the lower-level services for external systems: where their files lie, what their
 * registrations say, which folders are on PATH and what icon a program has. Load3rdAppList walks
 * the registration folder and reads each file through Load3rdAppInfo until the configured limit is
 * reached. The icon functions look for a desktop entry that starts the program, then fall back to
 * the icon of its file type, and SaveExeIcon stores the result as an ICO file.
 */
#include "external/f_3rdPartUnit.h"

#include "core/Gbk.h"
#include "foundation/GbkXml.h"
#include "runtime/KVConfig.h"
#include "runtime/KVSubApps.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

// A missing child gives an empty string, as a null QDomElement has empty text.
QString nodeText(const QDomElement& root, const char* name)
{
    return root.firstChildElement(QLatin1String(name)).text().trimmed();
}

// Accepts true in any letter case, 1 and -1; a missing or different value counts as false.
bool nodeBool(const QDomElement& root, const char* name)
{
    const QString text = nodeText(root, name);
    return text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
           text == QLatin1String("1") || text == QLatin1String("-1");
}

// The program a desktop entry's Exec or TryExec value starts, with links resolved; a bare name
// is looked up on PATH. Empty when it names none.
QString entryProgram(const QString& command)
{
    // splitCommand respects quotes, so "/opt/My App/run" %U yields /opt/My App/run; value(0) gives
    // an empty string for an empty command.
    QString program = QProcess::splitCommand(command).value(0);
    if (!program.isEmpty() && !program.contains(QLatin1Char('/')))
        program = QStandardPaths::findExecutable(program);
    // canonicalFilePath is empty for a file that does not exist, so an entry left behind by a
    // removed program names none.
    return program.isEmpty() ? QString() : QFileInfo(program).canonicalFilePath();
}

// The Icon value of the desktop entry that starts the program; empty when no entry does.
QString desktopEntryIcon(const QString& program)
{
    const QString wanted = QFileInfo(program).canonicalFilePath();
    // Needed because entryProgram also returns an empty string for missing programs; comparing two
    // empty strings would match a wrong entry.
    if (wanted.isEmpty())
        return QString();
    const QStringList folders =
        QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    for (const QString& folder : folders) {
        QDirIterator entries(folder, {QStringLiteral("*.desktop")}, QDir::Files,
                             QDirIterator::Subdirectories);
        while (entries.hasNext()) {
            QFile file(entries.next());
            if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
                continue;
            bool mainGroup = false;
            QString icon;
            bool startsIt = false;
            while (!file.atEnd()) {
                const QString line = QString::fromUtf8(file.readLine()).trimmed();
                // Other groups, such as extra actions, can have their own Exec and Icon, so keys
                // count only inside the main group.
                if (line.startsWith(QLatin1Char('['))) {
                    mainGroup = line == QLatin1String("[Desktop Entry]");
                    continue;
                }
                const qsizetype equals = line.indexOf(QLatin1Char('='));
                if (!mainGroup || equals < 0)
                    continue;
                const QString key = line.left(equals).trimmed();
                const QString value = line.mid(equals + 1).trimmed();
                if (key == QLatin1String("Icon"))
                    icon = value;
                else if (key == QLatin1String("Exec") || key == QLatin1String("TryExec"))
                    startsIt = startsIt || entryProgram(value) == wanted;
            }
            // Decided after the whole file is read, as Icon may stand before or after Exec. A
            // matching entry without an icon lets the search go on.
            if (startsIt && !icon.isEmpty())
                return icon;
        }
    }
    return QString();
}

// An icon a desktop entry names: a file, else a name of the icon theme or of the pixmaps folder.
QIcon namedIcon(const QString& name)
{
    if (name.isEmpty())
        return QIcon();
    // An absolute path is final: if the file is missing, neither the theme nor the pixmaps folder
    // is tried.
    if (QFileInfo(name).isAbsolute())
        return QFileInfo(name).isFile() ? QIcon(name) : QIcon();
    const QIcon themed = QIcon::fromTheme(name);
    if (!themed.isNull())
        return themed;
    for (const char* suffix : {".png", ".svg", ".xpm"}) {
        const QString file = QStringLiteral("/usr/share/pixmaps/") + name + QLatin1String(suffix);
        if (QFileInfo(file).isFile())
            return QIcon(file);
    }
    return QIcon();
}

// PATH's entries; an empty entry would mean the working folder, so none is ever added.
QStringList envPathEntries()
{
    // An unset or empty PATH yields a list with one empty string, not an empty list; AddToEnvPath
    // depends on this.
    return qEnvironmentVariable("PATH").split(QLatin1Char(':'));
}

// Changes the environment of this process, which programs started from it later normally inherit.
void setEnvPath(const QStringList& entries)
{
    qputenv("PATH", QFile::encodeName(entries.join(QLatin1Char(':'))));
}

} // namespace

// The whole code must consist of letters, digits, hyphens and underscores, and an empty one fails.
// DeleteCurrent relies on this before it deletes a folder whose path contains the code.
bool IsPlainAppCode(const QString& code)
{
    static const QRegularExpression plain(
        QRegularExpression::anchoredPattern(QStringLiteral("[-0-9A-Z_a-z]+")));
    return plain.match(code).hasMatch();
}

QString AppFolder()
{
    return KVRuntime::GetAppPath();
}

// For code C7 this is AppComs/Main/C7AppComs.trd, appended directly to the application folder,
// which must therefore end with a separator.
QString RegistrationFile(const QString& code)
{
    return AppFolder() + QStringLiteral("AppComs/Main/") + code + QStringLiteral("AppComs.trd");
}

QString SystemRootFolder(const QString& code)
{
    return AppFolder() + QStringLiteral("AppModules/") + code + QStringLiteral("Trd/");
}

QString Get3rdAppPath(const QString& code)
{
    const TSubAppInfo* info = SubApps::Getp3rdAppInfo(code);
    return info ? PutPathEnd(info->path) : QString();
}

// A missing setting and one that is not a number both give 8, while " 12 " gives 12. Zero is taken
// as it stands and makes Load3rdAppList return no systems.
int MaxSupport3rdAppCount()
{
    bool ok = false;
    const int limit =
        KVRuntime::GetSysConfigParam(QStringLiteral("SysCofig"),
                                     QStringLiteral("MaxSupport3rdAppCount"), QStringLiteral("8"))
            .trimmed()
            .toInt(&ok);
    return ok ? limit : 8;
}

// Fills info after the file has been opened and parsed; on failure it sets message and leaves info
// untouched. Texts are cut to ShortTextLength.
bool Load3rdAppInfo(const QString& fileName, QString& message, T3rdAppInfo& info)
{
    QFile file(fileName);
    QDomDocument doc;
    QString error;
    if (!file.open(QIODevice::ReadOnly) || !ParseXmlBytes(file.readAll(), doc, error) ||
        doc.documentElement().isNull()) {
        message = QStringLiteral("加载第三方系统配置文件[%1]出错。").arg(fileName);
        return false;
    }
    const QDomElement root = doc.documentElement();
    info.version = nodeText(root, "VERSION").left(ShortTextLength);
    info.name = nodeText(root, "SUBAPPNAME").left(ShortTextLength);
    info.code = nodeText(root, "SUBAPPCODE").left(ShortTextLength);
    QString rootPath = nodeText(root, "ROOTPATH");
    // Registrations may hold Windows separators: Trd\App becomes Trd/App.
    rootPath.replace(QLatin1Char('\\'), QLatin1Char('/'));
    info.rootPath = PutPathEnd(rootPath).left(ShortTextLength);
    info.enabled = nodeBool(root, "ENABLE");
    info.visible = nodeBool(root, "VISIBLE");
    return true;
}

// Returns enabled systems in file name order. A file that cannot be read ends the reading with
// false, and the list then holds just those before it.
bool Load3rdAppList(T3rdAppInfoList& list, QString& message)
{
    list.clear();
    const int limit = MaxSupport3rdAppCount();
    const QString folder = AppFolder() + QStringLiteral("AppComs/Main/");
    for (const QString& name : ListFiles(folder, QStringLiteral("*.trd"))) {
        // The limit counts enabled systems, since disabled ones are never appended.
        if (list.size() >= limit)
            break;
        T3rdAppInfo info;
        if (!Load3rdAppInfo(folder + name, message, info))
            return false;
        if (info.enabled)
            list.append(info);
    }
    return true;
}

bool Get3rdAppMgrMode()
{
    return KVRuntime::GetSysConfigParam(QStringLiteral("individuation"),
                                        QStringLiteral("TrdAppMgrMode"), QStringLiteral("local"))
               .trimmed()
               .compare(QLatin1String("server"), Qt::CaseInsensitive) == 0;
}

QStringList ListFiles(const QString& folder, const QString& mask)
{
    const QDir dir(folder);
    if (!dir.exists())
        return {};
    // In Qt the pattern *.* would skip names without a dot, so it is widened to match every file,
    // as an empty mask is.
    const QString pattern =
        mask.isEmpty() || mask == QLatin1String("*.*") ? QStringLiteral("*") : mask;
    return dir.entryList({pattern}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

QString GetModulesPath()
{
    return AppFolder() + QStringLiteral("Modules");
}

void AddToEnvPath(const QString& folder)
{
    if (folder.isEmpty())
        return;
    QStringList entries = envPathEntries();
    if (entries.contains(folder))
        return;
    // Without this, adding /opt/x to an unset PATH would give ":/opt/x", with an empty entry in
    // front.
    if (entries == QStringList{QString()})
        entries.clear();
    entries << folder;
    setEnvPath(entries);
}

// Takes out every copy of the folder and writes PATH back only if there was one.
void RemoveFromEnvPath(const QString& folder)
{
    if (folder.isEmpty())
        return;
    QStringList entries = envPathEntries();
    if (entries.removeAll(folder) > 0)
        setEnvPath(entries);
}

// Translates a size index into pixels; 0 means the index is unknown, and GetFileIcon treats that
// as a failure.
int GetShellImageList(int size)
{
    switch (size) {
    case 0:
        return 32;
    case 1:
        return 16;
    case 2:
        return 48;
    case 4:
        return 256;
    default:
        return 0;
    }
}

// Sets icon on success alone, so the caller's icon survives a failure.
bool GetFileIcon(const QString& fileName, QIcon& icon, int size)
{
    const int pixels = GetShellImageList(size);
    if (pixels == 0)
        return false;
    QIcon found = namedIcon(desktopEntryIcon(fileName));
    if (found.isNull()) {
        const QMimeType type = QMimeDatabase().mimeTypeForFile(fileName);
        found = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
    }
    // An icon object may exist and still have no image to draw, so a pixmap is requested as a
    // test.
    if (found.isNull() || found.pixmap(pixels).isNull())
        return false;
    icon = found;
    return true;
}

bool SaveExeIcon(const QString& programFile, const QString& iconFile)
{
    constexpr int ExtraLarge = 2;
    QIcon icon;
    // The icon is looked up first, so no folder is created for a program without one.
    if (!GetFileIcon(programFile, icon, ExtraLarge) ||
        !QDir().mkpath(QFileInfo(iconFile).absolutePath()))
        return false;
    // Saving as ICO depends on Qt's image plugin for that format; without it save returns false.
    // The image is at most 48 pixels wide, as QIcon does not enlarge smaller ones.
    return icon.pixmap(GetShellImageList(ExtraLarge)).toImage().save(iconFile, "ICO") &&
           QFileInfo::exists(iconFile);
}
