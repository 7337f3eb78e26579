/*
 * Shared helpers that read and write whole files, create and delete folders, locate the running
 * module, access INI files and build small pieces of XML, date and Base64 text. They keep no state
 * between calls and mostly add edge-case handling around Qt. Failure shows as an empty value or
 * false, so LoadFileToStr gives the same result for an unreadable file and an empty one.
 */
#include "foundation/tools_vund.h"

#include "platform/IniFile.h"

#include <QDir>
#include <QDomNode>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <dlfcn.h>

QByteArray LoadFileToStr(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

bool SaveStrToFile(const QString& fileName, const QByteArray& data)
{
    const QFileInfo info(fileName);
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    QSaveFile file(fileName);
    // The order matters: the data goes to a temporary file and only commit() puts it in place of
    // the target. If opening fails or the write is short, commit() is not reached and QSaveFile
    // discards the temporary file.
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit();
}

QString PutPathEnd(const QString& path)
{
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty() || trimmed.endsWith(u'\\') || trimmed.endsWith(u'/'))
        return trimmed;
    // A mixed path counts as a '/' path: "C:\data" gets a backslash, "C:\data/x" and plain "data"
    // get '/'.
    const bool backslashes = trimmed.contains(u'\\') && !trimmed.contains(u'/');
    return trimmed + (backslashes ? u'\\' : u'/');
}

bool DirectoryExistsAttr(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

bool ForceDirs(const QString& folder)
{
    if (folder.isEmpty())
        return false;
    QString rest = folder;
    if (rest.endsWith(u'\\') || rest.endsWith(u'/'))
        rest.chop(1);
    // For "/" the chop above leaves nothing, so the original folder is tested instead.
    if (rest.size() <= 2) // a drive such as "C:", or the root
        return DirectoryExistsAttr(rest.isEmpty() ? folder : rest);
    return QDir().mkpath(rest);
}

bool DeleteDirTree(const QString& folder)
{
    if (folder.isEmpty())
        return false;
    const QFileInfo info(folder);
    // isDir() follows links, so without the link test a link to a folder would pass and the
    // contents of its target would be deleted.
    if (info.isSymLink() || !info.isDir())
        return false;
    return QDir(folder).removeRecursively();
}

QString GetModuleName()
{
    Dl_info info = {};
    // Looking up this function's own address finds the loaded object that contains it, be it a
    // library or the program.
    if (dladdr(reinterpret_cast<void*>(&GetModuleName), &info) && info.dli_fname)
        return QFileInfo(QFile::decodeName(info.dli_fname)).absoluteFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

QString GetModuleDir()
{
    return QFileInfo(GetModuleName()).absolutePath() + u'/';
}

QString ReadIniString(const QString& iniFile, const QString& section, const QString& key,
                      const QString& defaultValue)
{
    return IniFile::read(iniFile, section, key, defaultValue);
}

bool WriteIniString(const QString& iniFile, const QString& section, const QString& key,
                    const QString& value)
{
    return IniFile::write(iniFile, section, key, value);
}

bool IniSectionHasKey(const QString& iniFile, const QString& section, const QString& key)
{
    const IniFile ini(iniFile);
    return ini.exists() && ini.keys(section).contains(key, Qt::CaseInsensitive);
}

QString GetXmlNodeText(const QDomNode& node)
{
    if (node.isNull())
        return QString();
    // nodeValue() of an element is null, so an element's text is gathered from its descendants;
    // text and attribute nodes carry theirs directly.
    return (node.isElement() ? node.toElement().text() : node.nodeValue()).trimmed();
}

QString XmlOpenTag(const QString& name)
{
    return u'<' + name + u'>';
}

QString XmlCloseTag(const QString& name)
{
    return QStringLiteral("</") + name + u'>';
}

QString XmlElement(const QString& name, const QString& value)
{
    return XmlOpenTag(name) + value + XmlCloseTag(name);
}

int DateToYmdInt(const QDate& date)
{
    // 7 March 2024 gives 20240307, so for four-digit years the numbers sort like the dates; an
    // invalid date gives 0.
    return date.year() * 10000 + date.month() * 100 + date.day();
}

bool IsDigitChar(QChar c)
{
    return c >= u'0' && c <= u'9';
}

qint64 CalcEncodedSize(qint64 byteCount)
{
    // Each started group of 3 bytes takes 4 characters: 10 bytes give 4 * (12 / 3) = 16.
    return 4 * ((byteCount + 2) / 3);
}

QByteArray Base64EncodeStr(const QByteArray& data)
{
    return data.toBase64();
}

QByteArray Base64DecodeStr(const QByteArray& text)
{
    if (text.isEmpty() || text.size() % 4 != 0)
        return QByteArray();
    return QByteArray::fromBase64(text);
}
