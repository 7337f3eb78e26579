/*
 * Merges the field settings of several XML files into three lists of key=edit lines and two
 * visibility flags, and answers from them whether a field may be edited. LoadAll passes each
 * sub-application's file to LoadFile, which parses it completely before mergeSection touches a
 * list. Merging can only turn a permission or flag on, so loading again adds to the earlier state
 * and does not reset it.
 */
#include "f_CmdCompanyInfo.h"

#include "foundation/GbkXml.h"
#include "runtime/KVSubApps.h"

#include <QFile>

namespace {

bool isTrue(const QString& text)
{
    return text.trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

QString nameOf(const QString& line)
{
    return line.section(u'=', 0, 0).trimmed();
}

QString valueOf(const QString& line)
{
    // Everything after the first "=" belongs to the value: "a=b=c" gives "b=c".
    return line.section(u'=', 1).trimmed();
}

// Adds the section's keys to the list: a new key as it stands, an existing one only turned on.
void mergeSection(const QDomElement& section, QStringList& list)
{
    // A missing section arrives as a null element and adds nothing. If the first file says
    // edit="false" and a later one "true", the line becomes "key=true" with the first spelling of
    // the key; in the opposite order it stays true.
    for (QDomElement item = section.firstChildElement(); !item.isNull();
         item = item.nextSiblingElement()) {
        const QString key = item.attribute(QStringLiteral("key"));
        const QString edit = item.attribute(QStringLiteral("edit"));
        const int index = TCmdCompanyInfo::IndexOfKey(list, key);
        if (index < 0)
            list << key + u'=' + edit;
        else if (isTrue(edit))
            list[index] = nameOf(list[index]) + QStringLiteral("=true");
    }
}

} // namespace

QString TCmdCompanyInfo::FileOf(const QString& subAppCode)
{
    return SubApps::GetSubAppPath(subAppCode) +
           QStringLiteral("AppComs/BaseInfo/CmdCompanyInfo.xml");
}

void TCmdCompanyInfo::LoadAll()
{
    QString message;
    // A file that is missing or does not parse is passed over, and the remaining ones are still
    // loaded.
    for (const QString& code : SubApps::GetALLSubAppCodeList())
        (void)LoadFile(FileOf(code), message);
}

bool TCmdCompanyInfo::LoadFile(const QString& path, QString& message)
{
    QFile file(path);
    if (!file.exists()) {
        message = QStringLiteral("配置文件不存在。");
        return false;
    }
    QDomDocument document;
    QString error;
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
    } else if (ParseXmlBytes(file.readAll(), document, error)) {
        error.clear();
    } else if (error.isEmpty()) {
        // An empty error means success further down, so a failed parse without a text needs this
        // substitute.
        error = QStringLiteral("XML");
    }
    if (!error.isEmpty()) {
        // Both values go into one arg call, so a "%2" inside the path is not taken for a
        // placeholder.
        message = QStringLiteral("解析文件%1出错：%2").arg(path, error);
        return false;
    }
    const QDomElement root = document.documentElement();
    mergeSection(root.firstChildElement(QStringLiteral("jcxx")), jcxx);
    const QDomElement gs = root.firstChildElement(QStringLiteral("gsxx"));
    mergeSection(gs, gsxx);
    // The flag is never set back to false, so one file with visible="true" decides for all of
    // them.
    if (isTrue(gs.attribute(QStringLiteral("visible"))))
        gsVisible = true;
    const QDomElement ds = root.firstChildElement(QStringLiteral("dsxx"));
    mergeSection(ds, dsxx);
    if (isTrue(ds.attribute(QStringLiteral("visible"))))
        dsVisible = true;
    return true;
}

int TCmdCompanyInfo::IndexOfKey(const QStringList& list, const QString& key)
{
    for (int i = 0; i < list.size(); ++i)
        if (nameOf(list[i]).compare(key, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool TCmdCompanyInfo::isEditable(const QStringList& list, const QString& key)
{
    const int index = IndexOfKey(list, key);
    // An unknown key is not editable, and neither is a value other than "true".
    return index >= 0 && isTrue(valueOf(list[index]));
}
