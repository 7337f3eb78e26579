// Page values of the browser-plug-in interface: TWebValue and TWebValues hold them on the side
// that creates them (the browser, or a test acting as one); the readers below give a plug-in
// the contents of values it was handed.
#pragma once

#include "foundation/f_BrowsePluginIntf.h"

#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

// One named value: a kind (undefined when created) and the value itself.
class TWebValue : public KVWebValue
{
public:
    explicit TWebValue(const QString& name = QString());
    TWebValue(const TWebValue&) = delete;
    TWebValue& operator=(const TWebValue&) = delete;

    QString Name() const { return m_name; }
    void SetName(const QString& name) { m_name = name; }
    int Kind() const { return m_kind; }
    // Null for a null value, invalid while undefined.
    QVariant Value() const { return m_value; }
    void Set(KVWebValueKind kind, const QVariant& value);

private:
    QString m_name;
    int m_kind = KVWebUndefined;
    QVariant m_value;
};

class TWebValues : public KVWebValues
{
public:
    TWebValues();
    TWebValues(TWebValues&&) = default;
    TWebValues& operator=(TWebValues&&) = default;

    int Count() const { return int(m_items.size()); }
    // nullptr outside the list.
    TWebValue* Item(int index) const;
    TWebValue* Add(const QString& name = QString());
    TWebValue* Insert(int index, const QString& name);
    void Delete(int index);
    void Clear() { m_items.clear(); }
    int IndexOfName(const QString& name) const;
    int IndexOf(const KVWebValue* value) const;

private:
    std::vector<std::unique_ptr<TWebValue>> m_items;
};

// Whether a table of functions handed over by the other side is of this interface.
bool IsCompatibleTable(uint32_t abiVersion, uint32_t size, size_t expectedSize);
bool IsCompatibleWebValue(const KVWebValue* value);
bool IsCompatibleWebValues(const KVWebValues* values);
// The contents of any page value, through its own functions.
QString WebValueName(const KVWebValue* value);
QString WebValueString(const KVWebValue* value);
// As a variant of its kind: invalid for undefined, the null variant for null, a QDateTime for a
// date.
QVariant WebValueToVariant(const KVWebValue* value);
// Reads a text that a function of the interface hands out into a caller's buffer.
template <typename Reader> QString ReadInterfaceText(Reader read)
{
    const size_t needed = read(nullptr, 0);
    if (needed <= 1)
        return QString();
    QByteArray buffer(qsizetype(needed), '\0');
    read(buffer.data(), needed);
    return QString::fromUtf8(buffer.constData());
}
// Writes text into a buffer of the interface: as much as fits (cut at a character boundary),
// terminated; answers the bytes the whole text needs with its terminator.
size_t WriteInterfaceText(const QString& text, char* buffer, size_t capacity);
