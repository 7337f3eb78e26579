/*
 * Keeps named values in a list of entries that the bag owns and searches from the front. Setters
 * pack a value into a new record and hand it to setParameter, which swaps it into the entry of
 * that name or appends an entry. Getters look the entry up and read its record as the type asked
 * for without comparing the tag, so callers must ask for the type that was stored or consult tagOf
 * first.
 */
#include "core/f_DataVO.h"

#include "core/Gbk.h"

#include <cstring>

namespace {

// The stored form of a name: GBK, cut to 255 bytes on a character boundary. Lookups cut the
// wanted name the same way, so a long name finds the entry it was stored under.
QByteArray storedName(const QString& name)
{
    return Gbk::encodeCut(name, TDataVO::MaxNameBytes);
}

// Compares a length-prefixed name with plain bytes, folding only a to z. The lengths are compared
// first, so the loop stays within both names.
bool sameNameAscii(const unsigned char* stored, const QByteArray& wanted)
{
    const int length = stored[0];
    if (length != wanted.size())
        return false;
    for (int i = 0; i < length; ++i) {
        unsigned char a = stored[i + 1];
        unsigned char b = static_cast<unsigned char>(wanted[i]);
        if (a >= 'a' && a <= 'z')
            a = static_cast<unsigned char>(a - 'a' + 'A');
        if (b >= 'a' && b <= 'z')
            b = static_cast<unsigned char>(b - 'a' + 'A');
        if (a != b)
            return false;
    }
    return true;
}

// Copies the first sizeof(T) bytes of the slot; T must be trivially copyable and at most eight
// bytes long.
template <typename T> T readSlot(const TParamValue* value)
{
    T result{};
    std::memcpy(&result, value->scalar, sizeof(T));
    return result;
}

template <typename T> TParamValue* makeScalar(T v)
{
    // The slot starts zeroed, so the bytes behind a shorter value stay zero and a wider read finds
    // defined bytes.
    auto* value = new TParamValue;
    std::memcpy(value->scalar, &v, sizeof(T));
    return value;
}

} // namespace

TDataVO::~TDataVO()
{
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
        FreeParamValue(*it, isObjectTag((*it)->tag));
        delete *it;
    }
}

TDataVOEntry* TDataVO::FindParam(const QString& name) const
{
    const QByteArray wanted = storedName(name);
    for (TDataVOEntry* entry : m_entries) {
        if (sameNameAscii(entry->name, wanted))
            return entry;
    }
    return nullptr;
}

void TDataVO::FreeParamValue(TDataVOEntry* entry, bool /*releaseObject*/)
{
    delete entry->value;
    entry->value = nullptr;
}

// Takes ownership of value. An entry that exists keeps its place and the spelling it was first
// stored under: setting "abc" over "ABC" leaves the name "ABC", while tag and value are replaced.
void TDataVO::setParameter(const QString& name, quint8 tag, TParamValue* value)
{
    if (TDataVOEntry* entry = FindParam(name)) {
        const bool sameObject = entry->tag == tag && entry->value &&
                                readSlot<void*>(entry->value) == readSlot<void*>(value);
        FreeParamValue(entry, isObjectTag(entry->tag) && !sameObject);
        entry->tag = tag;
        entry->value = value;
        return;
    }
    auto* entry = new TDataVOEntry;
    const QByteArray bytes = storedName(name);
    // The cut to 255 bytes in storedName is what lets the length fit this one byte and the name
    // fit the 255 bytes after it.
    entry->name[0] = static_cast<unsigned char>(bytes.size());
    std::memcpy(entry->name + 1, bytes.constData(), static_cast<size_t>(bytes.size()));
    entry->tag = tag;
    entry->value = value;
    m_entries.append(entry);
}

QString TDataVO::GetParamName(int index) const
{
    if (index < 0 || index >= m_entries.size())
        return QString();
    const unsigned char* name = m_entries[index]->name;
    return Gbk::decode(QByteArray(reinterpret_cast<const char*>(name + 1), name[0]));
}

void TDataVO::delParameter(const QString& name)
{
    TDataVOEntry* entry = FindParam(name);
    if (!entry)
        return;
    // The entry leaves the list before it is freed, so the list holds no dangling pointer.
    m_entries.removeOne(entry);
    FreeParamValue(entry, isObjectTag(entry->tag));
    delete entry;
}

int TDataVO::tagOf(const QString& name) const
{
    const TDataVOEntry* entry = FindParam(name);
    return entry ? entry->tag : -1;
}

QString TDataVO::getStringParameter(const QString& name, const QString& defaultValue) const
{
    const TDataVOEntry* entry = FindParam(name);
    // The default is given only when the name is absent. An entry set as a number answers an empty
    // string, because the scalar setters leave stringValue empty.
    return entry ? entry->value->stringValue : defaultValue;
}

int32_t TDataVO::getIntParameter(const QString& name, int32_t defaultValue) const
{
    const TDataVOEntry* entry = FindParam(name);
    return entry ? readSlot<int32_t>(entry->value) : defaultValue;
}

bool TDataVO::getBoolParameter(const QString& name, bool defaultValue) const
{
    const TDataVOEntry* entry = FindParam(name);
    // Looks at the first byte only: on a little-endian machine an entry set to the integer 256
    // reads as false.
    return entry ? entry->value->scalar[0] != 0 : defaultValue;
}

double TDataVO::getDateTimeParameter(const QString& name, double defaultValue) const
{
    const TDataVOEntry* entry = FindParam(name);
    return entry ? readSlot<double>(entry->value) : defaultValue;
}

uint32_t TDataVO::getHandleParameter(const QString& name, uint32_t defaultValue) const
{
    const TDataVOEntry* entry = FindParam(name);
    return entry ? readSlot<uint32_t>(entry->value) : defaultValue;
}

void* TDataVO::getObjectParameter(const QString& name, void* defaultValue) const
{
    const TDataVOEntry* entry = FindParam(name);
    return entry ? readSlot<void*>(entry->value) : defaultValue;
}

void TDataVO::setStringParameter(const QString& name, const QString& value)
{
    auto* record = new TParamValue;
    record->stringValue = value;
    setParameter(name, dvtString, record);
}

void TDataVO::setIntParameter(const QString& name, int32_t value)
{
    setParameter(name, dvtInteger, makeScalar(value));
}

void TDataVO::setBoolParameter(const QString& name, bool value)
{
    setParameter(name, dvtBoolean, makeScalar(static_cast<unsigned char>(value ? 1 : 0)));
}

void TDataVO::setDateTimeParameter(const QString& name, double value)
{
    setParameter(name, dvtDateTime, makeScalar(value));
}

void TDataVO::setDoubleParameter(const QString& name, double value)
{
    // Doubles share the date-time tag, so tagOf answers 4 for them and getDateTimeParameter reads
    // them back.
    setParameter(name, dvtDateTime, makeScalar(value));
}

void TDataVO::setHandleParameter(const QString& name, uint32_t value)
{
    setParameter(name, dvtHandle, makeScalar(value));
}

void TDataVO::setObjectParameter(const QString& name, void* value)
{
    setParameter(name, dvtObject, makeScalar(value));
}
