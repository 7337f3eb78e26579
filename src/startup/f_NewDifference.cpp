/*
 * Finds the difference packages of a sub-application on disk and applies them from the general to
 * the specific, so that a file copied later replaces an earlier one. ApplyForSubApp compares the
 * state file with the present inputs to decide whether files are copied. ApplyAll then lists the
 * area folders and walks them twice, first the plain and frame folders, then the user-type or
 * sub-system folders. Each folder ends in ApplyDir, which puts parameters into the bag and hands
 * files to ApplyDiffFile. The area code, inner version type and custom frame list held by the
 * object steer the choice of folders. A failure travels up as false and leaves the state file as
 * it was.
 */
#include "startup/f_NewDifference.h"

#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "foundation/GbkXml.h"
#include "platform/IniFile.h"
#include "platform/KVPaths.h"
#include "runtime/KVConfig.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "startup/f_FileUtils.h"
#include "startup/f_pubfuncs.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace {

const QString kDifferenceSection = QStringLiteral("Difference");

// The result may be null, so the code below tests it before reading a field.
const TSubAppInfo* infoOf(const QString& code)
{
    return SubApps::GetpSubAppInfo(code);
}

QString subAppFolder(const QString& code)
{
    return KVPaths::withTrailingSlash(SubApps::GetSubAppPath(code));
}

// The configured folder is resolved against the sub-application's own folder. The result ends in a
// slash because callers append folder names directly.
QString differenceRoot(const QString& code)
{
    const TSubAppInfo* info = infoOf(code);
    const QString configured =
        info && !info->diffDir.isEmpty() ? info->diffDir : QStringLiteral("AppComs\\difference");
    return KVPaths::withTrailingSlash(KVPaths::toLocalForm(configured, subAppFolder(code)));
}

QString differenceFileNames(const QString& code)
{
    const TSubAppInfo* info = infoOf(code);
    return info && !info->diffFileNames.isEmpty() ? info->diffFileNames
                                                  : QStringLiteral("SysDifference.xml");
}

QString realFrameCode()
{
    return KVRuntime::gsFrameAppCode();
}

// The difference files named in `names` (comma-separated) that exist in the folder.
QStringList listDiffFiles(const QString& folder, const QString& names)
{
    QStringList files;
    if (names.isEmpty() || folder.isEmpty() || !QFileInfo(folder).isDir())
        return files;
    for (const QString& raw : names.split(u',')) {
        const QString name = raw.trimmed();
        // The folder must already end in a slash, since the name is simply appended. Names without
        // a file are skipped silently, and the others keep the order of the list.
        if (!name.isEmpty() && QFileInfo::exists(folder + name))
            files << folder + name;
    }
    return files;
}

bool holdsDiffFiles(const QString& code, const QString& folder)
{
    return !listDiffFiles(folder, differenceFileNames(code)).isEmpty();
}

// Whether the cleaned path is the cleaned folder or lies below it (no ".." way out).
bool lexicallyInside(const QString& path, const QString& folder)
{
    const QString base = QDir::cleanPath(QDir(folder).absolutePath());
    const QString cleaned = QDir::cleanPath(QDir(path).absolutePath());
    // The added slash keeps a sibling with the same beginning out: "/app/A01x" does not count as
    // lying in "/app/A01".
    return cleaned == base || cleaned.startsWith(base + u'/');
}

bool isFolder(const QString& path)
{
    return QFileInfo(path).isDir();
}

// The text of the first child element of that name, decoded and trimmed; '' when missing.
QString childValue(const QDomElement& parent, const QString& name)
{
    // text() has already resolved the XML entities, so this decodes values that were escaped
    // twice: "&amp;lt;" in the file arrives here as "&lt;" and becomes "<".
    return XmlUnescape(parent.firstChildElement(name).text()).trimmed();
}

// Accepts "true" and "false" in any case, or a whole number where anything but 0 means true. Other
// text, the empty one included, gives false with ok cleared.
bool textToBool(const QString& text, bool& ok)
{
    ok = true;
    if (text.compare(u"true", Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(u"false", Qt::CaseInsensitive) == 0)
        return false;
    const qlonglong number = text.toLongLong(&ok);
    return ok && number != 0;
}

// A value that does not parse is still stored, as 0, false or 0.0, so the name gets an entry
// either way: "3.5" as integer becomes 0. An unknown or missing type is stored as a string.
void applyParam(const QString& name, const QString& type, const QString& value, TDataVO& bag)
{
    bool ok = false;
    if (type.compare(u"integer", Qt::CaseInsensitive) == 0) {
        const int number = value.toInt(&ok);
        bag.setIntParameter(name, ok ? number : 0);
    } else if (type.compare(u"boolean", Qt::CaseInsensitive) == 0) {
        const bool flag = textToBool(value, ok);
        bag.setBoolParameter(name, ok && flag);
    } else if (type.compare(u"float", Qt::CaseInsensitive) == 0) {
        const double number = value.toDouble(&ok);
        bag.setDoubleParameter(name, ok ? number : 0.0);
    } else {
        bag.setStringParameter(name, value);
    }
}

// Replaces target with a copy of source by way of target + ".~tmp"; a target that cannot be
// deleted (held open elsewhere) is renamed aside first.
bool copyThroughTemporary(const QString& source, const QString& target)
{
    // QFile::copy does not create folders, so the target's folder has to exist before the copy.
    QDir().mkpath(QFileInfo(target).absolutePath());
    // A read-only target could not be deleted below on Windows, so the owner's write permission is
    // added first.
    QFile::setPermissions(target, QFile::permissions(target) | QFile::WriteOwner);
    const QString temporary = target + QStringLiteral(".~tmp");
    // QFile::copy refuses to overwrite, so a temporary left by an interrupted run would make every
    // later copy fail.
    QFile::remove(temporary);
    // The old target is touched only after the whole copy exists; a failed copy leaves its content
    // in place.
    if (!QFile::copy(source, temporary))
        return false;
    if (QFileInfo::exists(target) && !QFile::remove(target))
        QFile::rename(target, target + QString::number(QRandomGenerator::global()->bounded(64999)));
    // QFile::rename does not replace an existing file either. If the target could be neither
    // deleted nor moved aside, this fails and the caller gets false.
    return QFile::rename(temporary, target);
}

} // namespace

QString DifferenceStateFile(const QString& code)
{
    const TSubAppInfo* info = infoOf(code);
    const QString name =
        info && !info->configFile.isEmpty() ? info->configFile : QStringLiteral("cookie.ini");
    return KVPaths::toLocalForm(name, subAppFolder(code));
}

// "4403-abc" gives "4403", and a name without a dash is its own zone. The empty zone of the
// default folder also switches off the ZCODE check in ApplyDir.
QString ZoneOfDir(const QString& name)
{
    if (name.isEmpty() || name.compare(u"Default", Qt::CaseInsensitive) == 0)
        return QString();
    const qsizetype dash = name.indexOf(u'-');
    return dash < 0 ? name : name.left(dash);
}

// The ampersand has to come last: "&amp;lt;" must end as "&lt;", whereas decoding it first would
// turn it into "<".
QString XmlUnescape(const QString& text)
{
    QString out = text;
    out.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    out.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    out.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    out.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
    out.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return out;
}

// ---- TDifferenceImpl ----

TDifferenceImpl::TDifferenceImpl(const QString& areaCode, bool asIs)
{
    const int inner = SubApps::FrameInnerVersion();
    // Any inner version other than 2 or 3 counts as 1.
    m_innerVersionType = inner == 3 || inner == 2 ? inner : 1;
    LoadNoInheritList();
    SetAreaCode(areaCode, asIs);
}

void TDifferenceImpl::SetAreaCode(const QString& code, bool asIs)
{
    // Without asIs "1440305" becomes "440305". A code of one character or none leaves an empty
    // area code, and ApplyAll then applies only the default packages.
    m_areaCode = asIs ? code : code.mid(1);
}

// Fills the list of area prefixes, separated by "|", at which FindAreaDirs stops taking over
// packages from wider regions. A missing or empty setting leaves the single prefix 4403.
void TDifferenceImpl::LoadNoInheritList()
{
    m_noInheritList.clear();
    QString value =
        IniFile::read(KVRuntime::GetAppPath() + QStringLiteral("Difference.ini"),
                      QStringLiteral("SysCofig"), QStringLiteral("NoInheritAreaCodeList"));
    if (value.isEmpty())
        value = QStringLiteral("4403");
    SplitStr(value, m_noInheritList, QStringLiteral("|"));
}

void TDifferenceImpl::LoadCustomFrameDirs(const QString& file)
{
    // Set before the checks, so a missing file is not looked for again during the life of this
    // object.
    m_customFrameDirsLoaded = true;
    if (file.isEmpty() || !QFileInfo::exists(file))
        return;
    const QString value =
        IniFile::read(file, QStringLiteral("Diff"), QStringLiteral("CustomFrameDir"));
    if (!value.isEmpty())
        SplitStr(value, m_customFrameDirs, QStringLiteral("|"));
}

// Looks for a "code=folder" entry whose left side equals the given code, the sub-application's
// full code or its short code; the first hit wins. Entries without "=" are passed over, and no hit
// gives an empty string.
QString TDifferenceImpl::CustomFrameDir(const QString& code) const
{
    const TSubAppInfo* info = infoOf(code);
    for (const QString& item : m_customFrameDirs) {
        const qsizetype eq = item.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString name = item.left(eq).trimmed();
        if (SameTextAscii(name, code) ||
            (info && (SameTextAscii(name, info->code) ||
                      (!info->shortCode.isEmpty() && SameTextAscii(name, info->shortCode)))))
            return item.mid(eq + 1).trimmed();
    }
    return QString();
}

// Sources in falling priority: a GDSVer from 1 to 3, then an inner version of 3, then InnerVerType
// from the sub-application's KVStatic.cfg, and last the inner version itself. The value from that
// file is not limited to 1 to 3; TypeDir handles anything but 2 and 3 like 1.
int TDifferenceImpl::UserType(const QString& code, const QString& params)
{
    bool ok = false;
    const int given = GetFuncParamsValue(params, QStringLiteral("GDSVer")).trimmed().toInt(&ok);
    if (ok && given >= 1 && given <= 3)
        return given;
    const int type = m_innerVersionType;
    if (code.isEmpty() || type == 3)
        return type;
    const QString own = subAppFolder(code) + QStringLiteral("AppComs/KVStatic.cfg");
    if (!QFileInfo::exists(own))
        return type;
    return IniFile(own).readInteger(QStringLiteral("StaticInfo"), QStringLiteral("InnerVerType"),
                                    type);
}

// Compares the same four inputs that ApplyForSubApp stores after a successful run, so a new input
// must be added in both places. A state without lastUserType is read as type 1.
bool TDifferenceImpl::IsChanged(const QString& code, const QString& params)
{
    const IniFile state(DifferenceStateFile(code));
    const TSubAppInfo* info = infoOf(code);
    const QString version = info ? info->version : QString();
    return m_areaCode != state.readString(kDifferenceSection, QStringLiteral("lastRevenueCode")) ||
           version != state.readString(kDifferenceSection, QStringLiteral("lastVersion")) ||
           UserType(code, params) !=
               state.readInteger(kDifferenceSection, QStringLiteral("lastUserType"), 1) ||
           realFrameCode() != state.readString(kDifferenceSection, QStringLiteral("lastFrameCode"));
}

bool TDifferenceImpl::ApplyForSubApp(const QString& code, bool force, const QString& params,
                                     int mode, bool& applied)
{
    applied = false;
    // The change test and the state written below use the same parameters, so a run with
    // unchanged inputs is recognised as unchanged.
    const bool changed = IsChanged(code, params);
    // With unchanged inputs only the copying is dropped. Parameters are still applied if the mode
    // asks for them, because they go into the bag in memory and the state file does not keep them.
    if (!changed && !force)
        mode &= ~dmCopyFiles;

    const TSubAppInfo* mainFrame = SubApps::GetMainFrameInfo();
    const TSubAppInfo* micro = SubApps::GetMicroPortalInfo();
    const bool ownCode = mainFrame && SameTextAscii(code, mainFrame->code);
    const bool microCode = micro && SameTextAscii(code, micro->shortCode);
    // The list is needed only for sub-applications other than the main frame and the micro portal,
    // and is read once, when the first of them is handled. Without a micro portal it stays empty.
    if (!ownCode && !microCode && !m_customFrameDirsLoaded)
        LoadCustomFrameDirs(micro && !micro->sysConfigFile.isEmpty()
                                ? KVPaths::toLocalForm(micro->sysConfigFile, micro->path)
                                : QString());

    QString zone;
    const bool result = ApplyAll(code, zone, params, mode);
    // State is stored only after a run without failures. A failed run with changed inputs
    // therefore still counts as changed next time and copies again.
    if (result && (changed || force)) {
        IniFile state(DifferenceStateFile(code));
        const TSubAppInfo* info = infoOf(code);
        // The chain stops at the first value that cannot be written, and save() then is not
        // called. Trouble with the state file shows in `applied` and the log, not in the return
        // value.
        const bool written =
            state.writeString(kDifferenceSection, QStringLiteral("lastVersion"),
                              info ? info->version : QString()) &&
            state.writeString(kDifferenceSection, QStringLiteral("lastRevenueCode"), m_areaCode) &&
            state.writeString(kDifferenceSection, QStringLiteral("lastFrameCode"),
                              realFrameCode()) &&
            state.writeString(kDifferenceSection, QStringLiteral("lastDirZonecode"), zone) &&
            state.writeString(kDifferenceSection, QStringLiteral("lastUserType"),
                              QString::number(UserType(code, params)));
        if (written && state.save())
            applied = true;
        else
            WriteLog(QStringLiteral("差异化状态文件[%1]写入失败").arg(state.path()));
    }
    return result;
}

bool TDifferenceImpl::ApplyAll(const QString& code, QString& zone, const QString& params, int mode)
{
    bool result = true;
    const QString root = differenceRoot(code);
    // If default/ holds no difference files the name stays empty, and folderOf then yields the
    // root itself, so packages lying directly in the root serve as the default ones.
    const QString defaultName = holdsDiffFiles(code, root + QStringLiteral("default/"))
                                    ? QStringLiteral("default")
                                    : QString();

    std::vector<AreaDir> entries;
    if (!m_areaCode.isEmpty())
        entries = FindAreaDirs(root);
    // The default entry goes first so that all regions can override it. It also guarantees that
    // entries.back() below has an element.
    entries.insert(entries.begin(), AreaDir(QString(), defaultName));

    const auto folderOf = [&root](const AreaDir& entry) {
        return entry.second.isEmpty() ? root : root + entry.second + u'/';
    };
    // First pass, from wide to narrow, each folder followed by its frame folder. For 440305 with
    // folders 44-a and 4403-b the order is default, 44-a, 4403-b. A failure is remembered by &=
    // but does not stop the remaining folders.
    for (const AreaDir& entry : entries) {
        const QString z = ZoneOfDir(entry.second);
        const QString folder = folderOf(entry);
        result &= ApplyDir(code, folder, mode, z);
        const QString frame = FrameDir(code, folder);
        if (!frame.isEmpty())
            result &= ApplyDir(code, frame, mode, z);
    }
    const int userType = UserType(code, params);
    // The second pass starts only after all regions are done, so the default's user-type folder is
    // applied later than the plain folder of the narrowest region and wins over it.
    for (const AreaDir& entry : entries) {
        const QString z = ZoneOfDir(entry.second);
        const QString folder = folderOf(entry);
        const QString typeDir = TypeDir(code, folder, true, userType);
        const QString subSystemDir = SubSystemDir(code, folder, true);
        // The sub-system folder is a fallback: at this level it is used only when the user-type
        // folder holds no difference files. Flags 8 and 2 let ApplyTree look for both kinds
        // further down.
        if (!typeDir.isEmpty())
            result &= ApplyTree(code, typeDir, params, 8 | 2, mode, z);
        else if (!subSystemDir.isEmpty())
            result &= ApplyTree(code, subSystemDir, params, 8 | 2, mode, z);
    }
    if (result)
        zone = ZoneOfDir(entries.back().second);
    return result;
}

std::vector<TDifferenceImpl::AreaDir> TDifferenceImpl::FindAreaDirs(const QString& root) const
{
    std::vector<AreaDir> found;
    QString noInherit;
    // The first listed prefix that begins the area code takes effect. With 4403 in the list, area
    // 440305 uses folders 4403-b and 440305-c but not 44-a; the default packages still apply,
    // since ApplyAll adds them itself.
    for (const QString& item : m_noInheritList) {
        if (!item.isEmpty() && m_areaCode.startsWith(item)) {
            noInherit = item;
            break;
        }
    }
    const QStringList names =
        QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QString& name : names) {
        if (name.compare(u"default", Qt::CaseInsensitive) == 0)
            continue;
        const QString prefix = ZoneOfDir(name);
        // Only folders of the own area's prefixes; below a no-inherit area its wider regions
        // are left out.
        if (m_areaCode.startsWith(prefix) && (noInherit.isEmpty() || prefix.startsWith(noInherit)))
            found.emplace_back(prefix, name);
    }
    // Wider regions first, so the narrower ones applied later win.
    for (size_t i = 0; i < found.size(); ++i) {
        // Selection sort by prefix length: 4403, 44, 440305 becomes 44, 4403, 440305. All prefixes
        // here begin the same area code, so equal length means the same zone.
        size_t shortest = i;
        for (size_t j = i + 1; j < found.size(); ++j) {
            if (found[j].first.size() < found[shortest].first.size())
                shortest = j;
        }
        std::swap(found[i], found[shortest]);
    }
    return found;
}

// Picks the folder of the current frame code, with A02 standing in for A03 when there is no A03
// folder. A custom folder replaces either choice, even an existing one. The result is empty unless
// the chosen folder holds difference files.
QString TDifferenceImpl::FrameDir(const QString& code, const QString& folder)
{
    const QString frame = realFrameCode();
    QString candidate = folder + frame + u'/';
    if (!isFolder(candidate) && frame == u"A03")
        candidate = folder + QStringLiteral("A02/");
    const QString custom = CustomFrameDir(code);
    if (!custom.isEmpty()) {
        candidate = folder + custom + u'/';
        WriteLog(QStringLiteral("新差异化目录：") + candidate + u'|' + code);
    }
    return holdsDiffFiles(code, candidate) ? candidate : QString();
}

// Gives a path relative to the folder, where empty means the folder itself. Unlike in FrameDir, a
// custom folder is nested below the frame code, as in "A01/abc/". If that nested folder is missing
// the result is not "A01/" but empty, or "A02/" for frame A03 when that exists.
QString TDifferenceImpl::FrameSubFolder(const QString& code, const QString& folder)
{
    const QString frame = realFrameCode();
    const QString custom = CustomFrameDir(code);
    QString sub = frame + u'/' + (custom.isEmpty() ? QString() : custom + u'/');
    if (!isFolder(folder + sub)) {
        sub = frame == u"A03" ? QStringLiteral("A02/") : QString();
        if (!isFolder(folder + sub))
            sub.clear();
    }
    return sub;
}

// With type 2, frame A01 and an existing A01 folder, "44-a/" leads to "44-a/A01/DS_Differ/".
// Without withFrame the type folder is expected directly below the given folder.
QString TDifferenceImpl::TypeDir(const QString& code, const QString& folder, bool withFrame,
                                 int type)
{
    const QString sub = withFrame ? FrameSubFolder(code, folder) : QString();
    const QString name = type == 2   ? QStringLiteral("DS_Differ/")
                         : type == 3 ? QStringLiteral("Revenue/")
                                     : QStringLiteral("GS_Differ/");
    const QString candidate = folder + sub + name;
    return holdsDiffFiles(code, candidate) ? candidate : QString();
}

QString TDifferenceImpl::SubSystemDir(const QString& code, const QString& folder, bool withFrame)
{
    const QString sub = withFrame ? FrameSubFolder(code, folder) : QString();
    // The table zxtcplb.ini is read from the folder itself, while the folder it names is looked
    // for below the frame part. Each call builds a new TZXTLB and so reads the installed
    // sub-systems' lists again.
    const QString name = TZXTLB(code, folder).BestMatch();
    if (name.isEmpty())
        return QString();
    const QString candidate = folder + sub + name + u'/';
    return holdsDiffFiles(code, candidate) ? candidate : QString();
}

// Applies the folder, then descends into the kinds chosen by flags: 4 frame, 8 user type, 2
// sub-system. Each step repeats itself with the same flags until no deeper folder holds difference
// files. Unlike ApplyAll, it applies user-type and sub-system folders side by side, the sub-system
// one last.
bool TDifferenceImpl::ApplyTree(const QString& code, const QString& folder, const QString& params,
                                int flags, int mode, const QString& zone)
{
    bool result = ApplyDir(code, folder, mode, zone);
    if (flags & 4) {
        const QString frame = FrameDir(code, folder);
        if (!frame.isEmpty())
            result &= ApplyTree(code, frame, params, flags, mode, zone);
    }
    if (flags & 8) {
        const QString typeDir = TypeDir(code, folder, false, UserType(code, params));
        if (!typeDir.isEmpty())
            result &= ApplyTree(code, typeDir, params, flags, mode, zone);
    }
    if (flags & 2) {
        const QString subSystemDir = SubSystemDir(code, folder, false);
        if (!subSystemDir.isEmpty())
            result &= ApplyTree(code, subSystemDir, params, flags, mode, zone);
    }
    return result;
}

// Applies the difference files of one folder in the order of their names; a folder without any
// counts as success. An unreadable file or a wrong ZCODE ends the folder at once, while what
// earlier files applied stays. A bad single entry only turns the result to false and the rest go
// on.
bool TDifferenceImpl::ApplyDir(const QString& code, const QString& folder, int mode,
                               const QString& zone)
{
    bool result = true;
    const QString dir = KVPaths::withTrailingSlash(folder);
    const TSubAppInfo* info = infoOf(code);
    // Without a bag the parameters are skipped, and this is not a failure.
    TDataVO* bag = info && info->params ? info->params.get() : nullptr;
    const QString misplaced = QStringLiteral("差异化配置文件[%1]配置有误：目标位置[%2]！");

    for (const QString& file : listDiffFiles(dir, differenceFileNames(code))) {
        QDomDocument doc;
        QString error;
        if (!LoadXmlFile(file, doc, error)) {
            WriteLog(QStringLiteral("差异化配置文件[%1]有错误[err:%2]！").arg(file, error));
            return false;
        }
        const QDomElement root = doc.documentElement();
        if (root.isNull()) {
            WriteLog(QStringLiteral("解析差异化配置文件[%1]发生未知错误！").arg(file));
            return false;
        }
        const QString fileZone = root.attribute(QStringLiteral("ZCODE")).trimmed();
        // A package must name the zone of the area folder it lies in, so one put under the wrong
        // area is refused. Frame, type and sub-system folders inherit the zone of their area
        // folder.
        if (!zone.isEmpty() && fileZone.compare(zone, Qt::CaseInsensitive) != 0) {
            WriteLog(misplaced.arg(file, QStringLiteral("ZCODE")));
            return false;
        }
        if ((mode & dmSetParams) && bag) {
            const QDomElement list = root.firstChildElement(QStringLiteral("DIFF-PARAMETERS"));
            for (QDomElement e = list.firstChildElement(QStringLiteral("DIFF-PARAMETER"));
                 !e.isNull(); e = e.nextSiblingElement(QStringLiteral("DIFF-PARAMETER"))) {
                const QString name = childValue(e, QStringLiteral("NAME"));
                if (name.isEmpty()) {
                    WriteLog(misplaced.arg(file, QStringLiteral("DIFF-PARAMETER")));
                    result = false;
                    continue;
                }
                applyParam(name, childValue(e, QStringLiteral("TYPE")),
                           childValue(e, QStringLiteral("VALUE")), *bag);
            }
        }
        if (mode & dmCopyFiles) {
            const QDomElement list = root.firstChildElement(QStringLiteral("DIFF-FILES"));
            for (QDomElement e = list.firstChildElement(QStringLiteral("DIFF-FILE")); !e.isNull();
                 e = e.nextSiblingElement(QStringLiteral("DIFF-FILE"))) {
                const QString name = childValue(e, QStringLiteral("NAME"));
                if (name.isEmpty()) {
                    WriteLog(misplaced.arg(file, QStringLiteral("DIFF-FILE")));
                    result = false;
                    continue;
                }
                if (!ApplyDiffFile(code, dir, name, childValue(e, QStringLiteral("TYPE")),
                                   childValue(e, QStringLiteral("TARGETDIR")))) {
                    WriteLog(
                        QStringLiteral("处理差异化配置文件[%1]发生错误：拷贝文件失败！").arg(file));
                    result = false;
                }
            }
        }
    }
    return result;
}

// Copies one entry of a package, either a file or a whole folder, into the sub-application's
// folder. An empty targetDir means that folder itself.
bool TDifferenceImpl::ApplyDiffFile(const QString& code, const QString& folder, const QString& name,
                                    const QString& type, const QString& targetDir)
{
    const QString appFolder = subAppFolder(code);
    // Packages write only below the sub-application's folder and read only from their own.
    QString relativeName = name;
    relativeName.replace(u'\\', u'/');
    const QString targetFolder = KVPaths::withTrailingSlash(
        targetDir.isEmpty() ? appFolder : KVPaths::toLocalForm(targetDir, appFolder));
    const QString target = targetFolder + relativeName;
    const QString source = folder + relativeName;
    // The source needs its own test: with "../x.dll" and target folder "bin" the target still lies
    // in the sub-application's folder, but the source would come from outside the package. The
    // target folder is tested separately because the folder copy below uses it without the name.
    if (targetDir.contains(u':') || relativeName.startsWith(u'/') ||
        !lexicallyInside(targetFolder, appFolder) || !lexicallyInside(target, appFolder) ||
        !lexicallyInside(source, folder)) {
        WriteLog(QStringLiteral("差异化文件[%1]的目标位置[%2]不在子系统目录内，拒绝拷贝")
                     .arg(name, targetDir));
        return false;
    }

    // Only "0" means a single file; any other type, a missing one included, copies a folder tree,
    // whose destination is the target folder without the entry's name.
    if (type != u"0") {
        const bool copied = CopyDirTree(source, targetFolder, true);
        if (!copied)
            WriteLog(QStringLiteral("拷贝差异化目录%1失败").arg(source));
        return copied;
    }
    if (!QFileInfo::exists(source)) {
        WriteLog(QStringLiteral("找不到差异化文件%1").arg(source));
        return false;
    }
    const bool copied = copyThroughTemporary(source, target);
    // Written for failed copies too; the next message tells them apart.
    WriteLog(QStringLiteral("CopyFile: AreaCode:%1, subApp:%2,diffDir:%3, [src:%4] [dest:%5]")
                 .arg(m_areaCode, code, folder, source, target));
    if (!copied)
        WriteLog(QStringLiteral("拷贝差异化文件%1失败").arg(source));
    return copied;
}

// ---- TZXTLB ----

TZXTLB::TZXTLB(const QString& code, const QString& folder) : m_code(code), m_folder(folder)
{
    for (const QString& subApp : SubApps::GetALLSubAppCodeList()) {
        const TSubAppInfo* info = infoOf(subApp);
        if (!info || info->code.isEmpty())
            continue;
        const QString list =
            IniFile::read(KVPaths::withTrailingSlash(info->path) + QStringLiteral("zxtlb.ini"),
                          QStringLiteral("system"), QStringLiteral("cpxx"));
        m_installed.push_back(TZxtInfo{info->code, info->shortCode, list});
    }
}

QString TZXTLB::BestMatch() const
{
    const QString table = KVPaths::withTrailingSlash(m_folder) + QStringLiteral("zxtcplb.ini");
    if (!QFileInfo::exists(table))
        return QString();
    const IniFile ini(table);
    QString best;
    for (const QString& key : ini.keys(QStringLiteral("system"))) {
        // Shorter keys win, and among equally long ones the first in the order of the table stays.
        if (Matches(ini.readString(QStringLiteral("system"), key)) &&
            (best.isEmpty() || key.size() < best.size()))
            best = key;
    }
    return best;
}

// Each installed sub-system, apart from the main frame and the one named by AppNo, must have its
// code or one of its listed products in the value. For "A05|B12", A05 is covered by its code and
// C07 with the list "B12|B13" by B12; a further D01 without a list makes the result false. If no
// sub-system is left to test, any value matches.
bool TZXTLB::Matches(const QString& value) const
{
    const TSubAppInfo* mainFrame = SubApps::GetMainFrameInfo();
    const QString baseCode = mainFrame ? mainFrame->code : QString();
    const QString ownCode = KVRuntime::GetKVStaticParam(QStringLiteral("AppNo"));
    const QString upper = value.toUpper();
    for (const TZxtInfo& system : m_installed) {
        if (system.productCode == baseCode || SameTextAscii(system.productCode, ownCode))
            continue;
        // Only the value is raised to upper case, so a code has to be in upper case to be found.
        // Products are searched in the value as written, so their case must agree.
        bool covered = upper.contains(system.productCode);
        if (!covered && !system.productList.isEmpty()) {
            for (const QString& product : system.productList.split(u'|', Qt::SkipEmptyParts))
                covered = covered || value.contains(product);
        }
        if (!covered)
            return false;
    }
    return true;
}
