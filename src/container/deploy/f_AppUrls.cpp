/*
 * Reads the local JSON list of deployable sub-applications and finds entries in it by id or code.
 * Load parses the document, the entry objects are made on the first lookup, and lookups hand out
 * shared pointers to them, so a change to a found entry shows in the list. The toJson methods
 * merge the parts that were split off back into a copy of the document.
 */
#include "container/deploy/f_AppUrls.h"

#include "core/Gbk.h"
#include "runtime/KVConfig.h"

#include <QFile>
#include <QJsonDocument>

namespace {

// A scalar as text; numbers and Booleans as their JSON text.
QString jsonText(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        // The number is written inside an array and the brackets are cut off again: 12 becomes
        // "[12]" and then "12".
        const QJsonArray wrapped{value};
        const QByteArray text = QJsonDocument(wrapped).toJson(QJsonDocument::Compact);
        return QString::fromUtf8(text.mid(1, text.size() - 2));
    }
    // Null, arrays, objects and absent keys read as empty text.
    default:
        return QString();
    }
}

std::unique_ptr<TAppUrlsHelper>& plainReader()
{
    static std::unique_ptr<TAppUrlsHelper> reader;
    return reader;
}

} // namespace

QString TJsonAppUrlsType::text(const char* key) const
{
    return jsonText(m_object.value(QLatin1String(key)));
}

// From the first call on the separate array holds the current content, and toJson puts it back
// over the stored one. A value that is not an array starts as an empty one.
QJsonArray& TJsonAppUrlsType::userData()
{
    if (!m_userData)
        m_userData =
            std::make_unique<QJsonArray>(m_object.value(QLatin1String("userData")).toArray());
    return *m_userData;
}

QJsonObject TJsonAppUrlsType::toJson() const
{
    QJsonObject object = m_object;
    if (m_userData)
        object[QLatin1String("userData")] = *m_userData;
    return object;
}

std::vector<IJsonAppUrlsType>& TJsonPredownloadUrlsType::appUrls()
{
    if (!m_appUrls) {
        const QLatin1String key("appUrls");
        if (!m_object.contains(key))
            m_object[key] = QJsonArray();
        m_appUrls = std::make_unique<std::vector<IJsonAppUrlsType>>();
        // An item that is not an object keeps its place as nullptr, so positions match the file;
        // lookups have to skip it, and toJson writes it as null.
        for (const QJsonValue& item : m_object.value(key).toArray())
            m_appUrls->push_back(
                item.isObject() ? std::make_shared<TJsonAppUrlsType>(item.toObject()) : nullptr);
    }
    return *m_appUrls;
}

QString TJsonPredownloadUrlsType::Version() const
{
    return jsonText(m_object.value(QLatin1String("Version")));
}

void TJsonPredownloadUrlsType::Clear()
{
    m_object = QJsonObject();
    // The list has to go with the document, or toJson would write the old entries into the empty
    // object.
    m_appUrls.reset();
}

QJsonObject TJsonPredownloadUrlsType::toJson() const
{
    QJsonObject object = m_object;
    if (m_appUrls) {
        QJsonArray list;
        for (const IJsonAppUrlsType& entry : *m_appUrls)
            list.append(entry ? QJsonValue(entry->toJson()) : QJsonValue());
        object[QLatin1String("appUrls")] = list;
    }
    return object;
}

TAppUrlsHelper::TAppUrlsHelper()
{
    Load();
}

QString TAppUrlsHelper::FilePath()
{
    // Joined without a separator, so the application path has to end in one.
    return KVRuntime::GetAppPath() + QStringLiteral("AppComs/YYZX/AppUrls.json");
}

bool TAppUrlsHelper::Load()
{
    // Dropped before reading, so a failed reload leaves no list. Entries that callers still hold
    // live on through their shared pointers.
    m_root.reset();
    QFile file(FilePath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The file is written in the suite's code page (GBK).
    const QJsonDocument document = QJsonDocument::fromJson(Gbk::decode(file.readAll()).toUtf8());
    if (!document.isObject())
        return false;
    m_root = std::make_unique<TJsonPredownloadUrlsType>(document.object());
    return true;
}

IJsonAppUrlsType TAppUrlsHelper::FindById(const QString& id)
{
    if (!m_root)
        return nullptr;
    for (const IJsonAppUrlsType& entry : m_root->appUrls()) {
        if (entry && entry->id().compare(id, Qt::CaseInsensitive) == 0)
            return entry;
    }
    return nullptr;
}

void TAppUrlsHelper::FindByAppCode(const QString& appCode, IJsonAppUrlsType& entry, QString& id)
{
    // Cleared first, so that a failed search does not leave the caller's earlier values in place.
    entry = nullptr;
    id.clear();
    if (!m_root)
        return;
    for (const IJsonAppUrlsType& item : m_root->appUrls()) {
        if (item && item->appcode().compare(appCode, Qt::CaseInsensitive) == 0) {
            entry = item;
            id = item->id();
            return;
        }
    }
}

TAppUrlsHelper* GetAppUrlsHelper()
{
    if (!plainReader())
        plainReader() = std::make_unique<TAppUrlsHelper>();
    return plainReader().get();
}

void FreeAppUrlsHelper()
{
    plainReader().reset();
}
