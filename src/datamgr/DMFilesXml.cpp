/*
 * Keeps the XML manifest of a backup in memory and works out the file names and disk space a
 * backup needs. A manifest is either read from an existing file or started new; its changes stay
 * in the DOM tree until Save writes the whole tree out. Companies are listed under "userinfos"
 * with their tax numbers, while their files hang under separate "user" and "subapp" elements, so a
 * lookup by tax number first finds the qyid and then the user. The path helpers turn a database's
 * location into the name stored in the manifest, and their free space check can be replaced for
 * the whole process.
 */
#include "datamgr/DMFilesXml.h"

#include "core/Gbk.h"
#include "datamgr/DMToolBase.h"
#include "foundation/GbkXml.h"
#include "runtime/KVServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>
#include <QXmlStreamWriter>

#include <algorithm>

namespace DataMgr {
namespace {

// Case is ignored for ids, tax numbers and flags alike, so "btall" in a file still matches
// "btAll".
bool sameXmlValue(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Returns a reference to the one static function object, so that SetFreeSpaceProbe can assign
// through it and GetFreeSpace sees the change.
std::function<qint64(const QString&)>& freeSpaceProbe()
{
    static std::function<qint64(const QString&)> probe;
    return probe;
}

QString boolText(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

} // namespace

// Any type other than btAll is written as btExport.
QString BackupTypeName(TBackupType type)
{
    return type == btAll ? QStringLiteral("btAll") : QStringLiteral("btExport");
}

// For an existing file, type and productCode are ignored: the values in the file stand. A new
// manifest lives only in memory until Save.
TFilesXml::TFilesXml(const QString& fileName, TBackupType type, const QString& productCode)
    : m_file(fileName)
{
    if (QFileInfo::exists(fileName)) {
        // When loading fails, m_error is filled and m_root stays null, so the getters give empty
        // text or their defaults.
        if (!LoadXmlFile(fileName, m_doc, m_error))
            return;
        m_root = m_doc.documentElement();
        return;
    }
    m_root = m_doc.createElement(QStringLiteral("root"));
    m_doc.appendChild(m_root);
    m_root.setAttribute(QStringLiteral("version"), QStringLiteral("1.1"));
    m_root.setAttribute(QStringLiteral("cpbm"), productCode);
    m_root.setAttribute(QStringLiteral("backuptype"), BackupTypeName(type));
    SetBackupTime(KVRuntime::ChinaNow().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
}

// The type and empty product code passed here matter only when the file does not exist; then a new
// export manifest is started instead of an error being reported.
TFilesXml TFilesXml::CreateFromFile(const QString& fileName)
{
    return TFilesXml(fileName, btExport, QString());
}

namespace {

// The manifest's attributes in the order they are written; any other follows by name.
const QStringList& attributeOrder()
{
    static const QStringList order{
        QStringLiteral("version"),        QStringLiteral("cpbm"),     QStringLiteral("backuptype"),
        QStringLiteral("backuptime"),     QStringLiteral("isqdk"),    QStringLiteral("multidb"),
        QStringLiteral("onedb_cpbmlist"), QStringLiteral("usertype"), QStringLiteral("softtype"),
        QStringLiteral("qyid"),           QStringLiteral("qysh"),     QStringLiteral("qymc"),
        QStringLiteral("appid"),          QStringLiteral("appname"),  QStringLiteral("dbfile")};
    return order;
}

// Writes the element with its attributes in the manifest's order: the DOM keeps them in no
// order of its own.
void writeElement(QXmlStreamWriter& out, const QDomElement& element)
{
    out.writeStartElement(element.tagName());
    const QDomNamedNodeMap attributes = element.attributes();
    QStringList names;
    for (int i = 0; i < attributes.count(); ++i)
        names << attributes.item(i).nodeName();
    // Unlisted names share the rank just past the end of the list and are then sorted by name. In
    // a userinfo, qyid, qysh and qymc have ranks 9 to 11 and the unlisted qyType has 15, so it
    // comes last.
    const auto rank = [](const QString& name) {
        const qsizetype at = attributeOrder().indexOf(name);
        return at < 0 ? attributeOrder().size() : at;
    };
    std::sort(names.begin(), names.end(), [&](const QString& a, const QString& b) {
        return rank(a) != rank(b) ? rank(a) < rank(b) : a < b;
    });
    for (const QString& name : std::as_const(names))
        out.writeAttribute(name, element.attribute(name));
    for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling()) {
        // Only elements and text are carried over; comments and processing instructions of a
        // loaded file are dropped on saving.
        if (child.isElement())
            writeElement(out, child.toElement());
        else if (child.isText())
            out.writeCharacters(child.nodeValue());
    }
    out.writeEndElement();
}

} // namespace

bool TFilesXml::Save()
{
    // QSaveFile writes to a temporary file and replaces the target only in commit, so a failed
    // write leaves the previous manifest intact and makes commit return false.
    QSaveFile out(m_file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    // The stream writes only Unicode encodings: the declaration is ours, the text GBK.
    QString text;
    QXmlStreamWriter writer(&text);
    writeElement(writer, m_root);
    out.write(Gbk::encode(QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?>") + text));
    return out.commit();
}

QString TFilesXml::attribute(const char* name) const
{
    return m_root.attribute(QLatin1String(name));
}

QString TFilesXml::GetVersion() const
{
    return attribute("version");
}

void TFilesXml::SetVersion(const QString& value)
{
    m_root.setAttribute(QStringLiteral("version"), value);
}

QString TFilesXml::GetCpbm() const
{
    return attribute("cpbm");
}

// Returns -1 for a missing or unknown name, so callers must not cast the result to TBackupType
// unchecked.
int TFilesXml::GetBackupType() const
{
    const QString name = attribute("backuptype");
    if (sameXmlValue(name, QStringLiteral("btExport")))
        return btExport;
    if (sameXmlValue(name, QStringLiteral("btAll")))
        return btAll;
    return -1;
}

void TFilesXml::SetBackupTime(const QString& value)
{
    m_root.setAttribute(QStringLiteral("backuptime"), value);
}

void TFilesXml::SetIsQdk(bool value)
{
    m_root.setAttribute(QStringLiteral("isqdk"), boolText(value));
}

// A missing attribute counts as false, as does anything but "true" in any case; boolText writes it
// as "True".
bool TFilesXml::GetMultiDb() const
{
    return sameXmlValue(attribute("multidb"), QStringLiteral("true"));
}

void TFilesXml::SetMultiDb(bool value)
{
    m_root.setAttribute(QStringLiteral("multidb"), boolText(value));
}

QString TFilesXml::GetOneDbCpbmList() const
{
    return attribute("onedb_cpbmlist");
}

void TFilesXml::SetOneDbCpbmList(const QString& value)
{
    m_root.setAttribute(QStringLiteral("onedb_cpbmlist"), value);
}

// A missing or non-numeric value reads as 0, unlike GetSoftType, which gives -1.
int TFilesXml::GetUserType() const
{
    bool ok = false;
    const int value = attribute("usertype").toInt(&ok);
    return ok ? value : 0;
}

void TFilesXml::SetUserType(int value)
{
    m_root.setAttribute(QStringLiteral("usertype"), QString::number(value));
}

// Here -1 marks a missing or unreadable value, which keeps it apart from a stored 0.
int TFilesXml::GetSoftType() const
{
    bool ok = false;
    const int value = attribute("softtype").toInt(&ok);
    return ok ? value : -1;
}

void TFilesXml::SetSoftType(int value)
{
    m_root.setAttribute(QStringLiteral("softtype"), QString::number(value));
}

// Returns the first match, or a null element. Without a "userinfos" element the loop simply does
// not run, as children of a null element are null too.
QDomElement TFilesXml::findUserInfo(const char* name, const QString& value) const
{
    const QDomElement infos = m_root.firstChildElement(QStringLiteral("userinfos"));
    for (QDomElement info = infos.firstChildElement(QStringLiteral("userinfo")); !info.isNull();
         info = info.nextSiblingElement(QStringLiteral("userinfo")))
        if (sameXmlValue(info.attribute(QLatin1String(name)), value))
            return info;
    return {};
}

// The first record of a qyid wins: a second call with another tax number or name changes nothing.
void TFilesXml::AddUserInfo(const QString& qyid, const QString& qysh, const QString& qymc,
                            const QString& qyType)
{
    if (!FindUserInfoById(qyid).isNull())
        return;
    QDomElement infos = m_root.firstChildElement(QStringLiteral("userinfos"));
    if (infos.isNull())
        infos = m_root.appendChild(m_doc.createElement(QStringLiteral("userinfos"))).toElement();
    QDomElement info = m_doc.createElement(QStringLiteral("userinfo"));
    info.setAttribute(QStringLiteral("qyid"), qyid);
    info.setAttribute(QStringLiteral("qysh"), qysh);
    info.setAttribute(QStringLiteral("qymc"), qymc);
    // The attribute is left out when empty; GetUserInfos reads a missing one back as empty text.
    if (!qyType.isEmpty())
        info.setAttribute(QStringLiteral("qyType"), qyType);
    infos.appendChild(info);
}

// Registers the company and returns its "user" element, reusing one that is already there. The
// returned element is a handle to the node in the tree, so what is added through it ends up in the
// saved manifest.
QDomElement TFilesXml::AddUser(const QString& qyid, const QString& qysh, const QString& qymc)
{
    AddUserInfo(qyid, qysh, qymc);
    QDomElement user = FindUser(qyid);
    if (user.isNull())
        user = m_root.appendChild(m_doc.createElement(QStringLiteral("user"))).toElement();
    user.setAttribute(QStringLiteral("qyid"), qyid);
    return user;
}

// Reuses the user's entry for this appid, but overwrites its appname with the latest one. A null
// user yields a null element, which AddFile then ignores.
QDomElement TFilesXml::AddSubApp(QDomElement user, const QString& appid, const QString& appname)
{
    QDomElement subapp = FindSubApp(user, appid);
    if (subapp.isNull())
        subapp = user.appendChild(m_doc.createElement(QStringLiteral("subapp"))).toElement();
    subapp.setAttribute(QStringLiteral("appid"), appid);
    subapp.setAttribute(QStringLiteral("appname"), appname);
    return subapp;
}

// Paths are not checked for duplicates: adding the same one twice writes two "file" elements.
void TFilesXml::AddFile(QDomElement subapp, const QString& dbfile)
{
    if (subapp.isNull())
        return;
    QDomElement file = m_doc.createElement(QStringLiteral("file"));
    file.setAttribute(QStringLiteral("dbfile"), dbfile);
    subapp.appendChild(file);
}

QDomElement TFilesXml::FindUser(const QString& qyid) const
{
    // A missing attribute reads as empty, so without this check an empty id would match a user
    // that has no qyid. GetUserIdByTaxNo returns such an empty id for an unknown tax number.
    if (qyid.isEmpty())
        return {};
    for (QDomElement user = m_root.firstChildElement(QStringLiteral("user")); !user.isNull();
         user = user.nextSiblingElement(QStringLiteral("user")))
        if (sameXmlValue(user.attribute(QStringLiteral("qyid")), qyid))
            return user;
    return {};
}

// Matches a child by its appid whatever its tag, whereas GetSubAppIds and GetDbFiles read only
// "subapp" elements.
QDomElement TFilesXml::FindSubApp(const QDomElement& user, const QString& appid) const
{
    for (QDomElement child = user.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement())
        if (sameXmlValue(child.attribute(QStringLiteral("appid")), appid))
            return child;
    return {};
}

QDomElement TFilesXml::FindUserInfoById(const QString& qyid) const
{
    return findUserInfo("qyid", qyid);
}

QDomElement TFilesXml::FindUserInfoByTaxNo(const QString& qysh) const
{
    return findUserInfo("qysh", qysh);
}

// Empty when no record has this tax number, since a null element has no attributes.
QString TFilesXml::GetUserIdByTaxNo(const QString& qysh) const
{
    return FindUserInfoByTaxNo(qysh).attribute(QStringLiteral("qyid"));
}

QStringList TFilesXml::GetTaxNos() const
{
    QStringList numbers;
    for (const TUserInfo& info : GetUserInfos())
        numbers << info.qysh;
    return numbers;
}

QList<TFilesXml::TUserInfo> TFilesXml::GetUserInfos() const
{
    QList<TUserInfo> records;
    const QDomElement infos = m_root.firstChildElement(QStringLiteral("userinfos"));
    for (QDomElement info = infos.firstChildElement(QStringLiteral("userinfo")); !info.isNull();
         info = info.nextSiblingElement(QStringLiteral("userinfo")))
        records.append(
            {info.attribute(QStringLiteral("qyid")), info.attribute(QStringLiteral("qysh")),
             info.attribute(QStringLiteral("qymc")), info.attribute(QStringLiteral("qyType"))});
    return records;
}

QStringList TFilesXml::GetSubAppIds(const QString& qysh) const
{
    QStringList ids;
    const QDomElement user = FindUser(GetUserIdByTaxNo(qysh));
    for (QDomElement subapp = user.firstChildElement(QStringLiteral("subapp")); !subapp.isNull();
         subapp = subapp.nextSiblingElement(QStringLiteral("subapp")))
        ids << subapp.attribute(QStringLiteral("appid"));
    return ids;
}

// An empty appid gathers the files of all the company's applications, in document order. An
// unknown tax number gives an empty list.
QStringList TFilesXml::GetDbFiles(const QString& qysh, const QString& appid) const
{
    QStringList files;
    const QDomElement user = FindUser(GetUserIdByTaxNo(qysh));
    for (QDomElement subapp = user.firstChildElement(QStringLiteral("subapp")); !subapp.isNull();
         subapp = subapp.nextSiblingElement(QStringLiteral("subapp"))) {
        if (!appid.isEmpty() && !sameXmlValue(subapp.attribute(QStringLiteral("appid")), appid))
            continue;
        for (QDomElement file = subapp.firstChildElement(QStringLiteral("file")); !file.isNull();
             file = file.nextSiblingElement(QStringLiteral("file")))
            files << GetDbFile(file);
    }
    return files;
}

QString TFilesXml::GetDbFile(const QDomElement& file)
{
    return file.attribute(QStringLiteral("dbfile"));
}

TDbfileTools::TDbfileTools(const QString& workFolder, bool isOneDb, const QString& basePath)
    : m_workFolder(WithSlash(LocalPath(workFolder))), m_isOneDb(isOneDb),
      m_basePath(WithSlash(LocalPath(basePath)))
{
    // Tests the argument as passed in, so that no folder is created when no work folder is given.
    if (!workFolder.isEmpty())
        QDir().mkpath(m_workFolder);
}

// Relative paths are resolved against m_basePath, not the process's current folder.
QString TDbfileTools::MakeAbsolute(const QString& path) const
{
    const QString local = LocalPath(path);
    return QDir::isAbsolutePath(local) ? local : m_basePath + local;
}

// Drops the company's tax number from the end of the file name: with qysh "123",
// "C:/data/book_123.db" becomes "C:/data/book.db". Only the name is computed; no file is renamed.
QString TDbfileTools::BackupName(const QString& path, const QString& qysh) const
{
    const QString absolute = MakeAbsolute(path);
    // In one-database mode the name is kept whole, even if it ends in the tax number.
    if (absolute.isEmpty() || m_isOneDb || qysh.isEmpty())
        return absolute;
    const QFileInfo info(absolute);
    const QString suffix = u'_' + qysh;
    const QString base = info.completeBaseName();
    // A base name that is nothing but the suffix, such as "_123", is kept, because cutting it
    // would leave an empty name.
    if (!base.endsWith(suffix, Qt::CaseInsensitive) || base.size() == suffix.size())
        return absolute;
    const QString extension = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    return WithSlash(info.path()) + base.left(base.size() - suffix.size()) + extension;
}

// Puts the appid before the file name, not the folder: "db/main.db" with "A1" gives
// "db/A1_main.db". Without a slash lastIndexOf gives -1, so the folder part is empty and the whole
// path is the name. Only forward slashes are recognised.
QString TDbfileTools::AddAppPrefix(const QString& appid, const QString& path)
{
    const int slash = path.lastIndexOf(u'/');
    return path.left(slash + 1) + appid + u'_' + path.mid(slash + 1);
}

// Undoes AddAppPrefix; a name without the prefix keeps its text and is only passed through
// LocalPath.
QString TDbfileTools::RemoveAppPrefix(const QString& appid, const QString& dbfile)
{
    const QString local = LocalPath(dbfile);
    const int slash = local.lastIndexOf(u'/');
    const QString name = local.mid(slash + 1);
    const QString prefix = appid + u'_';
    if (!name.startsWith(prefix, Qt::CaseInsensitive))
        return local;
    return local.left(slash + 1) + name.mid(prefix.size());
}

QString TDbfileTools::CutPrefix(const QString& text, const QString& prefix)
{
    return text.startsWith(prefix, Qt::CaseInsensitive) ? text.mid(prefix.size()) : text;
}

// Builds the name stored for a database. With base "C:/app/", data folder "data", appid "A1" and
// qysh "77", "C:/app/data/x_77.db" becomes "C:/app/data/A1_x.db" and then "A1_x.db".
QString TDbfileTools::DbFileName(const QString& appid, const QString& qysh,
                                 const QString& appDataFolder, const QString& source) const
{
    const QString archiveName = AddAppPrefix(appid, BackupName(LocalPath(source), qysh));
    // The data folder must be tried before the base folder that contains it; the other way round
    // the example would give "data/A1_x.db".
    for (const QString& folder : {m_basePath + WithSlash(LocalPath(appDataFolder)), m_basePath})
        if (archiveName.startsWith(folder, Qt::CaseInsensitive))
            return CutPrefix(archiveName, folder);
    // A source outside both folders keeps only its file name, so its folder is lost.
    return QFileInfo(archiveName).fileName();
}

qint64 TDbfileTools::GetFileSize(const QString& file)
{
    const QFileInfo info(file);
    return info.isFile() ? info.size() : 0;
}

// Climbs until something exists, since a target folder may not have been created yet. A root is
// its own parent, so a missing drive ends the loop with an empty result instead of running
// forever.
QString TDbfileTools::NearestExistingFolder(const QString& path)
{
    QString existing = path;
    while (!existing.isEmpty() && !QFileInfo::exists(existing))
        existing = QFileInfo(existing).path() == existing ? QString() : QFileInfo(existing).path();
    return existing;
}

// Returns bytes, or -1 when the volume can't be determined. A probe, if set, replaces the query
// and gets the path unchanged.
qint64 TDbfileTools::GetFreeSpace(const QString& path)
{
    if (freeSpaceProbe())
        return freeSpaceProbe()(path);
    const QStorageInfo storage(NearestExistingFolder(path));
    return storage.isValid() ? storage.bytesAvailable() : -1;
}

bool TDbfileTools::HasSpaceFor(const QString& file, const QString& folder)
{
    // GetFileSize gives 0 for a missing file, which would fit anywhere, so it is refused first.
    // Unknown free space of -1 also fails the comparison below, even for an empty file.
    if (!QFileInfo::exists(file))
        return false;
    return GetFreeSpace(folder) >= GetFileSize(file);
}

// Applies to every later space check in the process; an empty function brings back the real disk
// query.
void TDbfileTools::SetFreeSpaceProbe(std::function<qint64(const QString&)> probe)
{
    freeSpaceProbe() = std::move(probe);
}

} // namespace DataMgr
