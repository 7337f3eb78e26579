/*
 * Implements page values and value lists behind a C-style interface: an object carries a pointer
 * to a table of functions, whose entries cast the interface pointer back to the implementing class
 * and call its methods. Setters store a kind together with a variant, while the typed getters
 * convert whatever is stored, so getter and kind need not match. The readers at the end work the
 * other way round and reach a value only through its own table, so they also serve values made by
 * another module. They do not check that table, so IsCompatibleWebValue must have accepted the
 * pointer first.
 */
#include "foundation/f_WebValues.h"

#include "core/f_GlobalDefine.h"
#include "foundation/f_KVCore_Reflection.h"

#include <QDateTime>

using namespace f_KVCore_Reflection;

namespace {

// The static_cast has no runtime check, so the tables below may only be attached to objects that
// really are a TWebValue or a TWebValues; the constructors further down attach them.
const TWebValue* self(const KVWebValue* value)
{
    return static_cast<const TWebValue*>(value);
}

TWebValue* self(KVWebValue* value)
{
    return static_cast<TWebValue*>(value);
}

const TWebValues* self(const KVWebValues* values)
{
    return static_cast<const TWebValues*>(values);
}

TWebValues* self(KVWebValues* values)
{
    return static_cast<TWebValues*>(values);
}

// The value converted to a variant type; 0 (or an empty text) when it does not convert.
QVariant convertedOrNothing(const KVWebValue* value, TVarType type)
{
    try {
        return ConvertVariant(self(value)->Value(), type).value_or(QVariant());
    } catch (const EReflectionError&) {
        return QVariant();
    }
}

// The version and size come from this build, so the receiving side can test them with
// IsCompatibleTable before it calls through the table.
const KVWebValueFuncs kValueFuncs = {
    .abiVersion = KV_BROWSE_PLUGIN_ABI_VERSION,
    .size = sizeof(KVWebValueFuncs),
    .GetKind = [](const KVWebValue* v) { return self(v)->Kind(); },
    .GetBoolValue =
        [](const KVWebValue* v) { return int(convertedOrNothing(v, TVarType::Boolean).toBool()); },
    .GetIntValue =
        [](const KVWebValue* v) {
            return int32_t(convertedOrNothing(v, TVarType::Integer).toInt());
        },
    .GetUIntValue =
        [](const KVWebValue* v) {
            // Goes through Int64 because the upper half of the unsigned range, such as 3000000000,
            // does not fit a signed 32-bit integer. The cast keeps the low 32 bits, so a converted
            // -1 reads as 4294967295.
            return uint32_t(convertedOrNothing(v, TVarType::Int64).toLongLong());
        },
    .GetDoubleValue =
        [](const KVWebValue* v) { return convertedOrNothing(v, TVarType::Double).toDouble(); },
    .GetStringValue =
        [](const KVWebValue* v, char* buffer, size_t capacity) {
            return WriteInterfaceText(convertedOrNothing(v, TVarType::String).toString(), buffer,
                                      capacity);
        },
    .SetNull = [](KVWebValue* v) { self(v)->Set(KVWebNull, NullVariant()); },
    .SetBool = [](KVWebValue* v, int flag) { self(v)->Set(KVWebBool, flag != 0); },
    .SetInt = [](KVWebValue* v, int32_t number) { self(v)->Set(KVWebInt, int(number)); },
    .SetUInt = [](KVWebValue* v, uint32_t number) { self(v)->Set(KVWebUInt, uint(number)); },
    .SetDouble = [](KVWebValue* v, double number) { self(v)->Set(KVWebDouble, number); },
    .SetString = [](KVWebValue* v,
                    const char* t) { self(v)->Set(KVWebString, QString::fromUtf8(t)); },
    .GetName =
        [](const KVWebValue* v, char* buffer, size_t capacity) {
            return WriteInterfaceText(self(v)->Name(), buffer, capacity);
        },
    .SetName = [](KVWebValue* v, const char* name) { self(v)->SetName(QString::fromUtf8(name)); },
};

const KVWebValuesFuncs kValuesFuncs = {
    .abiVersion = KV_BROWSE_PLUGIN_ABI_VERSION,
    .size = sizeof(KVWebValuesFuncs),
    .GetCount = [](const KVWebValues* l) { return self(l)->Count(); },
    .GetItem = [](KVWebValues* l, int index) -> KVWebValue* { return self(l)->Item(index); },
    .GetItemByName = [](KVWebValues* l, const char* name) -> KVWebValue* {
        // An unknown name gives index -1, which Item turns into nullptr, so the caller has to test
        // the result.
        return self(l)->Item(self(l)->IndexOfName(QString::fromUtf8(name)));
    },
    .Add = [](KVWebValues* l, const char* name) -> KVWebValue* {
        return self(l)->Add(QString::fromUtf8(name));
    },
    .Clear = [](KVWebValues* l) { self(l)->Clear(); },
    .Delete = [](KVWebValues* l, int index) { self(l)->Delete(index); },
    .Insert = [](KVWebValues* l, int index, const char* name) -> KVWebValue* {
        return self(l)->Insert(index, QString::fromUtf8(name));
    },
    .IndexOfName = [](const KVWebValues* l,
                      const char* name) { return self(l)->IndexOfName(QString::fromUtf8(name)); },
    .IndexOf = [](const KVWebValues* l, const KVWebValue* v) { return self(l)->IndexOf(v); },
};

} // namespace

TWebValue::TWebValue(const QString& name) : KVWebValue{&kValueFuncs}, m_name(name) {}

// Kind and variant are replaced together but not checked against each other; the caller must pass
// a matching pair, as the setters in kValueFuncs do.
void TWebValue::Set(KVWebValueKind kind, const QVariant& value)
{
    m_kind = kind;
    m_value = value;
}

TWebValues::TWebValues() : KVWebValues{&kValuesFuncs} {}

TWebValue* TWebValues::Item(int index) const
{
    return index >= 0 && index < Count() ? m_items[size_t(index)].get() : nullptr;
}

TWebValue* TWebValues::Add(const QString& name)
{
    return Insert(Count(), name);
}

TWebValue* TWebValues::Insert(int index, const QString& name)
{
    // Clamping makes any index usable: with 3 items, -5 inserts at the front and 10 appends.
    // Because the vector holds unique_ptr, shifting or growing it moves only the pointers, so a
    // TWebValue handed out earlier keeps its address until it is removed or the list goes away.
    const int at = std::clamp(index, 0, Count());
    auto inserted = m_items.insert(m_items.begin() + at, std::make_unique<TWebValue>(name));
    return inserted->get();
}

void TWebValues::Delete(int index)
{
    if (index >= 0 && index < Count())
        m_items.erase(m_items.begin() + index);
}

int TWebValues::IndexOfName(const QString& name) const
{
    for (int i = 0; i < Count(); ++i) {
        // Add and Insert accept repeated names, so the first match in list order wins.
        if (m_items[size_t(i)]->Name().compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int TWebValues::IndexOf(const KVWebValue* value) const
{
    for (int i = 0; i < Count(); ++i) {
        // Compares addresses, not contents: a different object with the same name and value is not
        // found.
        if (m_items[size_t(i)].get() == value)
            return i;
    }
    return -1;
}

bool IsCompatibleTable(uint32_t abiVersion, uint32_t size, size_t expectedSize)
{
    // The version must match exactly, but a larger table passes, since entries appended at its end
    // leave the earlier ones in place. A smaller one is refused because a call could read past its
    // end.
    return abiVersion == KV_BROWSE_PLUGIN_ABI_VERSION && size >= expectedSize;
}

bool IsCompatibleWebValue(const KVWebValue* value)
{
    return value && value->funcs &&
           IsCompatibleTable(value->funcs->abiVersion, value->funcs->size, sizeof(KVWebValueFuncs));
}

bool IsCompatibleWebValues(const KVWebValues* values)
{
    return values && values->funcs &&
           IsCompatibleTable(values->funcs->abiVersion, values->funcs->size,
                             sizeof(KVWebValuesFuncs));
}

QString WebValueName(const KVWebValue* value)
{
    // ReadInterfaceText runs this lambda twice, first with a null buffer to learn the size and
    // then to fill a buffer of that size, so GetName must count the terminator in its answer.
    return ReadInterfaceText([value](char* buffer, size_t capacity) {
        return value->funcs->GetName(value, buffer, capacity);
    });
}

QString WebValueString(const KVWebValue* value)
{
    return ReadInterfaceText([value](char* buffer, size_t capacity) {
        return value->funcs->GetStringValue(value, buffer, capacity);
    });
}

QVariant WebValueToVariant(const KVWebValue* value)
{
    const KVWebValueFuncs* f = value->funcs;
    switch (f->GetKind(value)) {
    case KVWebNull:
        return NullVariant();
    case KVWebBool:
        return f->GetBoolValue(value) != 0;
    case KVWebInt:
        return int(f->GetIntValue(value));
    case KVWebUInt:
        return uint(f->GetUIntValue(value));
    case KVWebDouble:
        return f->GetDoubleValue(value);
    // A date crosses the interface as an OLE date number, hence the double getter before the
    // conversion.
    case KVWebDate:
        return FromOleDate(f->GetDoubleValue(value));
    case KVWebString:
        return WebValueString(value);
    default:
        // An undefined value and a kind this side does not know both end here.
        return QVariant();
    }
}

size_t WriteInterfaceText(const QString& text, char* buffer, size_t capacity)
{
    // Counts UTF-8 bytes, not characters: "é" needs 2 plus the terminator, so 3. The answer does
    // not depend on capacity, so a result above capacity tells the caller that the text was cut.
    const size_t needed = size_t(text.toUtf8().size()) + 1;
    if (buffer && capacity > 0)
        static_cast<void>(WriteBufferText(buffer, capacity, text)); // a cut text is the contract
    return needed;
}
