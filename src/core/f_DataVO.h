// TDataVO: the suite's typed name-to-value bag, shared between the portal and the modules.
#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <cstdint>

// Type tags of the entries.
enum TDataVOTag : quint8 {
    dvtString = 0,
    dvtInteger = 1,
    dvtBoolean = 3,
    dvtDateTime = 4,
    dvtHandle = 5,
    dvtObject = 7,
    dvtObjectOther = 8, // written by no setter here; treated like dvtObject
};

// One stored value. The scalar slot holds a Boolean in its first byte, an integer or handle in
// its first four bytes, a pointer in its first eight, a double in all eight.
struct TParamValue
{
    QString stringValue;
    QVariant variant; // kept for the record layout; never written
    alignas(8) unsigned char scalar[8] = {};
};

// One entry: the name as a length-prefixed GBK string (at most 255 bytes), its tag, its value.
struct TDataVOEntry
{
    unsigned char name[256] = {};
    quint8 tag = dvtString;
    TParamValue* value = nullptr;
};

class TDataVO
{
public:
    static constexpr int MaxNameBytes = 255;

    TDataVO() = default;
    virtual ~TDataVO();
    TDataVO(const TDataVO&) = delete;
    TDataVO& operator=(const TDataVO&) = delete;

    int getCount() const { return static_cast<int>(m_entries.size()); }
    // '' when the index is outside the entries.
    QString GetParamName(int index) const;
    void delParameter(const QString& name);

    QString getStringParameter(const QString& name, const QString& defaultValue = QString()) const;
    int32_t getIntParameter(const QString& name, int32_t defaultValue = 0) const;
    bool getBoolParameter(const QString& name, bool defaultValue = false) const;
    double getDateTimeParameter(const QString& name, double defaultValue = 0.0) const;
    uint32_t getHandleParameter(const QString& name, uint32_t defaultValue = 0) const;
    void* getObjectParameter(const QString& name, void* defaultValue = nullptr) const;

    void setStringParameter(const QString& name, const QString& value);
    void setIntParameter(const QString& name, int32_t value);
    void setBoolParameter(const QString& name, bool value);
    void setDateTimeParameter(const QString& name, double value);
    void setDoubleParameter(const QString& name, double value);
    void setHandleParameter(const QString& name, uint32_t value);
    // The bag refers to the object; it never frees it.
    void setObjectParameter(const QString& name, void* value);

    // The tag of an entry, or -1 when absent.
    int tagOf(const QString& name) const;

private:
    TDataVOEntry* FindParam(const QString& name) const;
    void setParameter(const QString& name, quint8 tag, TParamValue* value);
    // Disposes of a value record the bag no longer uses. Objects behind tags 7 and 8
    // belong to their creators and are never freed here.
    static void FreeParamValue(TDataVOEntry* entry, bool releaseObject);
    static bool isObjectTag(quint8 tag) { return tag == dvtObject || tag == dvtObjectOther; }

    QList<TDataVOEntry*> m_entries;
};
