/*
 * Keeps a list of downloadable programs read from an XML file and links each one to the known
 * program with the same full name from the base class. The link is a plain pointer into the base
 * class's records, so the search setup must be loaded before this list, and loading it again
 * invalidates the links until the list is reloaded too. Whether an item counts as installed is
 * copied at loading time, so MarkExisting has to run first.
 */
#include "external/f_3rdSoftMgnt.h"

#include "external/f_3rdPartAppInfo.h"
#include "external/f_3rdPartUnit.h"
#include "foundation/GbkXml.h"
#include "runtime/KVMessages.h"

#include <QFileInfo>

#include <stdexcept>

namespace {

// Cuts the raw text before decoding it, so the limit counts characters as they stand in the file.
QString decoded(const QDomElement& entry, const char* name, int cutTo = -1)
{
    const QString raw = entry.firstChildElement(QLatin1String(name)).text();
    return DecodeXmlText(cutTo < 0 ? raw : raw.left(cutTo)).trimmed();
}

} // namespace

QString T3rdSoftMgnt::SoftListFile()
{
    return AppFolder() + QStringLiteral("AppComs/YYZX/3rdSoftList.xml");
}

void T3rdSoftMgnt::LoadSoftList(const QString& file)
{
    if (!QFileInfo::exists(file))
        return;
    m_soft.clear();
    QDomDocument doc;
    QString error;
    if (!LoadXmlFile(file, doc, error)) {
        KVRuntime::InfoMsgBox(QStringLiteral("读取XML出错！请检查") + file);
        return;
    }
    for (QDomElement entry = doc.documentElement().firstChildElement(); !entry.isNull();
         entry = entry.nextSiblingElement()) {
        T3rdProMgnt soft;
        soft.fullName = decoded(entry, "SYSFULLNAME", 99);
        soft.downloadPath = decoded(entry, "DOWNLOADPATH");
        soft.description = decoded(entry, "DESCRIPT").toLower();
        soft.version = decoded(entry, "VER", 99).toLower();
        soft.lastDate = decoded(entry, "LASTDATE", 49);
        soft.fileSize = decoded(entry, "FILESIZE", 99);
        soft.openByIE = entry.firstChildElement(QStringLiteral("OpenByIE"))
                            .text()
                            .trimmed()
                            .compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
        soft.fileName = decoded(entry, "FILENAME");
        soft.known = FindBySysFullName(soft.fullName);
        if (soft.known) {
            soft.picture = soft.known->picture;
            // A record that is disabled, as MarkExisting leaves it, counts as installed; without a
            // known record the item stays not installed.
            soft.installed = !soft.known->enabled;
        }
        m_soft << soft;
    }
}

// The reference points into m_soft and must not be kept across LoadSoftList.
T3rdProMgnt& T3rdSoftMgnt::getSoftItem(int index)
{
    if (index < 0 || index >= m_soft.size())
        throw std::out_of_range("T3rdSoftMgnt.getSoftItem 下标越界！");
    return m_soft[index];
}

T3rdProMgnt* T3rdSoftMgnt::FindByDownloadPath(const QString& path)
{
    for (T3rdProMgnt& soft : m_soft) {
        if (soft.downloadPath.compare(path, Qt::CaseInsensitive) == 0)
            return &soft;
    }
    return nullptr;
}

QString T3rdSoftMgnt::GetEntryPath(const QString& code)
{
    T3rdPartConfig config;
    QString message;
    return config.LoadByAppCode(code, message) ? config.entrypath.trimmed() : QString();
}
