/*
 * Reads typed values from description elements and decides whether and where an application enters
 * the list. The readers fall back to a default for a missing element, and the boolean and integer
 * ones also for text they cannot interpret. The functions share no state; the loaders of the
 * "*.app" and "*.trd" files combine them, filtering by frame first and asking for the insert
 * position last.
 */
#include "container/f_SubAppConfig.h"

#include "platform/KVPaths.h"
#include "runtime/KVConfig.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

QString GetXmlChildXml(const QDomElement& node, const QString& name, const QString& defaultValue)
{
    const QDomElement child = node.firstChildElement(name);
    return child.isNull() ? defaultValue : child.text();
}

QString GetXmlChildText(const QDomElement& node, const QString& name, const QString& defaultValue)
{
    const QDomElement child = node.firstChildElement(name);
    // An element that is present but empty returns an empty text, not the default.
    return child.isNull() ? defaultValue : child.text().trimmed();
}

bool GetXmlChildBool(const QDomElement& node, const QString& name, bool defaultValue)
{
    const QString text = GetXmlChildText(node, name);
    if (text.compare(u"true", Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(u"false", Qt::CaseInsensitive) == 0)
        return false;
    // "-1" and "2" are true, "0" is false; "yes" or an empty text gives the default.
    bool ok = false;
    const int number = text.toInt(&ok);
    return ok ? number != 0 : defaultValue;
}

int GetXmlChildInt(const QDomElement& node, const QString& name, int defaultValue)
{
    bool ok = false;
    const int number = GetXmlChildText(node, name).toInt(&ok);
    return ok ? number : defaultValue;
}

bool StrToBoolDef(const QString& text, bool defaultValue)
{
    // Unlike GetXmlChildBool, "1" is false here.
    return text.isEmpty() ? defaultValue : text.compare(u"true", Qt::CaseInsensitive) == 0;
}

QString GetFileMD5(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Md5);
    hash.addData(&f);
    return QString::fromLatin1(hash.result().toHex().toUpper());
}

QString GetFileTimeStamp(const QString& file)
{
    const QFileInfo info(file);
    if (!info.exists())
        return QString();
    return info.lastModified().toLocalTime().toString(QStringLiteral("yyyyMMddhhmmss"));
}

QString GetBaseAppPathOf(const QString& file)
{
    const QString appPath = KVRuntime::GetAppPath();
    const QString folder = KVPaths::withTrailingSlash(QFileInfo(file).absolutePath());
    if (KVPaths::isInside(file, appPath))
        return appPath;
    // "D:/Two/AppComs/Main/x.app" gives "D:/Two/". The trailing slash added to the folder lets a
    // file directly in Main match.
    const int at = folder.indexOf(QStringLiteral("AppComs/Main/"), 0, Qt::CaseInsensitive);
    return at >= 0 ? folder.left(at) : appPath;
}

bool IsSkippedByFrame(const QString& frameCode, const QString& baseAppFrameCode, bool microPortal)
{
    // The list's items are compared whole: "XA01" is no "A01".
    QStringList frames;
    for (const QString& item : baseAppFrameCode.split(u','))
        frames << item.trimmed().toUpper();
    const QString own = frameCode.trimmed().toUpper();
    if (own != u"A03")
        return !frames.contains(own);
    // On A03, a list of just "A02" keeps an ordinary application but skips a micro portal;
    // "A02,A03" keeps both.
    if (!frames.contains(own) && !frames.contains(QStringLiteral("A02")))
        return true;
    return microPortal && baseAppFrameCode.trimmed().compare(u"A02", Qt::CaseInsensitive) == 0;
}

int SubAppInsertPosition(const QStringList& codes, const QString& baseAppCode, const QString& code)
{
    if (code.compare(baseAppCode, Qt::CaseInsensitive) == 0)
        return 0;
    for (int i = 0; i < codes.size(); ++i) {
        // The base application stands first whatever its code. With base "Z01" and codes Z01, A01,
        // C01, a new "B01" goes to 2; without this skip it would land at 0.
        if (codes[i].compare(baseAppCode, Qt::CaseInsensitive) == 0)
            continue;
        if (codes[i] > code)
            return i;
    }
    return codes.size();
}
