/*
 * Reads and edits parameter texts of the form name=value;name=value, and supplies the memory
 * blocks and buffer texts for calls between modules. Values are escaped on writing and restored on
 * reading, so a '=' or ';' inside one is not taken for a separator. The FuncParams functions work
 * item by item and, when they change an item, rebuild the whole text; ReadParamValue and
 * WriteParamValue search the text in place and escape the name as well. Blocks from VundGetMem
 * must go back through VundFreeMem, which relies on the header put before them.
 */
#include "core/f_GlobalDefine.h"

#include "core/Gbk.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdlib>
#include <cstring>

namespace {

const QString kEq = QStringLiteral("&eq%");
const QString kLim = QStringLiteral("&lim%");

QChar asciiUpper(QChar c)
{
    return (c >= u'a' && c <= u'z') ? QChar(c.unicode() - 'a' + 'A') : c;
}

// Maps character for character, so a position found in the result is valid in the original text
// too.
QString asciiUpper(const QString& text)
{
    QString result = text;
    for (QChar& c : result)
        c = asciiUpper(c);
    return result;
}

// Name of an item: the text before its first "=", or the whole item without one.
QString itemName(const QString& item)
{
    const int eq = item.indexOf(u'=');
    return eq < 0 ? item : item.left(eq);
}

// Puts ';' behind every item, the last included: setting a to 3 in "a=1;b=2" gives "a=3;b=2;".
QString rebuildItems(const QStringList& items)
{
    QString result;
    for (const QString& item : items) {
        const int eq = item.indexOf(u'=');
        result += eq < 0 ? item + u';' : item.left(eq) + u'=' + item.mid(eq + 1) + u';';
    }
    return result;
}

int findItem(const QStringList& items, const QString& name)
{
    for (int i = 0; i < items.size(); ++i) {
        // Bare items without '=' are passed over, so setting a in the text "a" appends and gives
        // "a;a=1".
        if (items[i].contains(u'=') && SameTextAscii(itemName(items[i]), name))
            return i;
    }
    return -1;
}

} // namespace

QString ConvertToFuncCode(const QString& code)
{
    // Keeps what stands before the first '^': "12^34" gives "12", and a code without '^' is only
    // trimmed.
    return code.section(u'^', 0, 0).trimmed();
}

bool SameTextAscii(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (asciiUpper(a[i]) != asciiUpper(b[i]))
            return false;
    }
    return true;
}

QString EncodeFuncParamValue(const QString& text)
{
    QString result = text;
    // Neither replacement text contains '=' or ';', so the second step leaves the result of the
    // first intact.
    result.replace(u'=', kEq);
    result.replace(u';', kLim);
    return result;
}

void AppendFuncParam(QString& params, const char* name, const QString& value)
{
    // Appends without looking for an earlier item of that name; params must be empty or end with
    // ';' or the new item merges with the last one.
    params += QLatin1String(name) + u'=' + EncodeFuncParamValue(value) + u';';
}

void SetFuncParam(QString& params, const char* name, const QString& value)
{
    params = SetFuncParamsValue(params, QLatin1String(name), value);
}

QString DecodeFuncParamValue(const QString& text)
{
    QString result = text;
    result.replace(kEq, QStringLiteral("="));
    result.replace(kLim, QStringLiteral(";"));
    return result;
}

QString EscapeParamText(const QString& text)
{
    return EncodeFuncParamValue(text);
}

QString UnescapeParamText(const QString& text)
{
    return DecodeFuncParamValue(text);
}

QString GetPairValue(const QString& item, const QString& name)
{
    const int eq = item.indexOf(u'=');
    if (eq < 0 || !SameTextAscii(item.left(eq), name))
        return QString();
    // Only the first '=' separates: "a=b=c" gives "b=c" for a.
    return item.mid(eq + 1);
}

QString GetFuncParamsValue(const QString& params, const QString& name)
{
    QString rest = params;
    int sep;
    while ((sep = rest.indexOf(u';')) >= 0) {
        const QString value = GetPairValue(rest.left(sep), name);
        // An empty value counts as not found and the search goes on, so "a=;a=2" gives "2" for a.
        if (!value.isEmpty())
            return DecodeFuncParamValue(value);
        rest.remove(0, sep + 1);
    }
    return DecodeFuncParamValue(GetPairValue(rest, name));
}

QString SetFuncParamsValue(const QString& params, const QString& name, const QString& value)
{
    const QString escaped = EncodeFuncParamValue(value);
    if (params.isEmpty())
        return name + u'=' + escaped;
    QStringList items = params.split(u';', Qt::SkipEmptyParts);
    const int found = findItem(items, name);
    if (found < 0)
        return params + (params.endsWith(u';') ? QString() : QStringLiteral(";")) + name + u'=' +
               escaped;
    // An empty value removes an item that is present, whereas the branches above write "name="
    // when the item is new.
    if (escaped.isEmpty())
        items.removeAt(found);
    else
        items[found] = itemName(items[found]) + u'=' + escaped;
    return rebuildItems(items);
}

QString DelFuncParamsValue(const QString& params, const QString& name)
{
    if (params.isEmpty())
        return params;
    QStringList items = params.split(u';', Qt::SkipEmptyParts);
    const int found = findItem(items, name);
    // A text without the item comes back untouched, so it gains no closing ';'.
    if (found < 0)
        return params;
    items.removeAt(found);
    return rebuildItems(items);
}

void SplitStrToList(const QString& text, QStringList& list, const QString& separator)
{
    // Appends to what the list already holds and drops empty parts.
    list << text.split(separator, Qt::SkipEmptyParts);
}

QString ReplaceText(const QString& text, const QString& oldText, const QString& newText,
                    bool caseSensitive)
{
    if (oldText.isEmpty())
        return text;
    QString result = text;
    return result.replace(oldText, newText,
                          caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

void FillBytes(void* buffer, unsigned char byte, size_t count)
{
    if (buffer && count > 0)
        std::memset(buffer, byte, count);
}

int PosTextEx(const QString& sub, const QString& text, int start)
{
    if (sub.isEmpty() || start < 1)
        return 0;
    // Positions count from 1, both in start and in the result, and 0 means not found: "b" in "aBc"
    // gives 2.
    const int index = asciiUpper(text).indexOf(asciiUpper(sub), start - 1);
    return index < 0 ? 0 : index + 1;
}

QString ReadParamValue(const QString& text, const QString& name)
{
    // The leading ';' makes the first item look like the others, so the key matches only at the
    // start of an item and "xa=1" is not taken for a.
    const QString t = u';' + text.trimmed();
    const QString key = u';' + EscapeParamText(name) + u'=';
    const int pos = PosTextEx(key, t);
    if (pos == 0)
        return QString();
    // For b in "a=1;b=2" the key ";b=" is found at position 5, so the value starts at index 5 - 1
    // + 3 = 7 and runs to the end.
    const int valueStart = pos - 1 + key.size();
    int valueEnd = t.indexOf(u';', valueStart);
    if (valueEnd < 0)
        valueEnd = t.size();
    return UnescapeParamText(t.mid(valueStart, valueEnd - valueStart));
}

QString WriteParamValue(const QString& text, const QString& name, const QString& value)
{
    const QString d = text.trimmed();
    const QString n = EscapeParamText(name);
    const QString v = EscapeParamText(value);
    if (n.isEmpty())
        return d;
    if (d.isEmpty())
        return n + u'=' + v;
    const QString t = u';' + d;
    int pos = PosTextEx(u';' + n + u'=', t);
    if (pos == 0) {
        // A bare item: ";" + name followed by ";" or standing at the very end.
        const QString bare = u';' + n;
        int from = 1;
        // A hit counts only when the whole item is the name. For a in "ab;a" the hit at position 1
        // is followed by b and rejected; the one at 4 reaches the end and is taken.
        while ((from = PosTextEx(bare, t, from)) > 0) {
            const int after = from - 1 + bare.size();
            if (after == t.size() || t[after] == u';') {
                pos = from;
                break;
            }
            // Without this step the same rejected hit would be found again forever.
            ++from;
        }
    }
    if (pos == 0)
        return d + u';' + n + u'=' + v;
    const int itemStart = pos - 1; // index of the item's leading ";"
    const int itemEnd = t.indexOf(u';', itemStart + 1);
    // The item is replaced where it stands and its neighbours are kept; mid(1) drops the ';' put
    // in front for the search. A closing ';' directly behind the item is lost: setting a to 2 in
    // "a=1;" gives "a=2".
    const QString before = t.left(itemStart).mid(1);
    const QString after = itemEnd < 0 ? QString() : t.mid(itemEnd + 1);
    QString result = n + u'=' + v;
    if (!before.isEmpty())
        result = before + u';' + result;
    if (!after.isEmpty())
        result += u';' + after;
    return result;
}

int GetParamItemCount(const QString& text)
{
    const QString t = text.trimmed();
    // Empty items count too: "a=1;" has two, the second with an empty name.
    return t.isEmpty() ? 0 : static_cast<int>(t.count(u';')) + 1;
}

QString GetParamItemName(const QString& text, int index)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || index < 0)
        return QString();
    const QString t = u';' + trimmed;
    int sep = -1;
    for (int i = 0; i <= index; ++i) {
        // Item number index starts behind the separator of that number, counting the added one as
        // 0. For index 1 in "a=1;b=2" sep goes from 0 to 4, and the item is "b=2".
        sep = t.indexOf(u';', sep + 1);
        if (sep < 0)
            return QString();
    }
    int end = t.indexOf(u';', sep + 1);
    if (end < 0)
        end = t.size();
    return UnescapeParamText(itemName(t.mid(sep + 1, end - sep - 1)));
}

// The block's size is kept in front of it, so any module can free it knowing only the address.
namespace {
// A header as long as the strictest alignment keeps the address handed out as well aligned as the
// one calloc returned.
constexpr size_t kBlockHeader = alignof(std::max_align_t);
}

bool VundGetMem(void*& block, size_t size)
{
    block = nullptr;
    // A size of zero succeeds with a null block, which VundFreeMem accepts.
    if (size == 0)
        return true;
    auto* raw = static_cast<unsigned char*>(std::calloc(1, size + kBlockHeader));
    if (!raw)
        return false;
    std::memcpy(raw, &size, sizeof(size));
    block = raw + kBlockHeader;
    return true;
}

bool VundFreeMem(void* block)
{
    // Steps back to the address calloc returned, so block must be exactly what VundGetMem handed
    // out, not a pointer into its middle.
    if (block)
        std::free(static_cast<unsigned char*>(block) - kBlockHeader);
    return true;
}

bool WriteBufferText(char* buffer, size_t capacity, const QString& text)
{
    if (!buffer || capacity == 0)
        return false;
    const QByteArray utf8 = text.toUtf8();
    const int limit =
        static_cast<int>(std::min<size_t>(capacity - 1, static_cast<size_t>(INT32_MAX)));
    // On false the buffer still holds the part that fits. With capacity 5, two three-byte
    // characters have a limit of 4; the cut moves back to 3, so one whole character is stored.
    const int length = Utf8::boundaryAtOrBefore(utf8, limit);
    std::memcpy(buffer, utf8.constData(), static_cast<size_t>(length));
    buffer[length] = '\0';
    return length == utf8.size();
}

QString ReadBufferText(const char* buffer, size_t capacity)
{
    if (!buffer)
        return QString();
    // Without a terminating zero the text is taken to fill the buffer, so reading stops at
    // capacity.
    const void* end = std::memchr(buffer, '\0', capacity);
    const size_t length =
        end ? static_cast<size_t>(static_cast<const char*>(end) - buffer) : capacity;
    return QString::fromUtf8(buffer, static_cast<qsizetype>(length));
}

bool ParseCompanyAllInfoList(const QString& json, TCompanyAllInfoList& list)
{
    // Cleared before parsing, so a failure leaves an empty list rather than the old one.
    list.clear();
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return false;
    // Valid JSON that is not an array counts as success with an empty list; only a parse error
    // answers false.
    if (!doc.isArray())
        return true;
    // The variant turns numbers into text as well, and a missing key gives an empty field. The
    // capacity counts GBK bytes, so 30 holds 15 Chinese characters; going through GBK also turns
    // characters it cannot hold into '?'.
    auto field = [](const QJsonObject& o, const char* key, int capacity) {
        const QString text = o.value(QLatin1String(key)).toVariant().toString();
        return Gbk::decode(Gbk::encodeCut(text, capacity));
    };
    for (const QJsonValue& element : doc.array()) {
        // An element that is not an object becomes an empty one and still adds a record, with all
        // its fields empty.
        const QJsonObject o = element.toObject();
        TCompanyAllInfo info;
        info.sQYSBH = field(o, "sQYSBH", 30);
        info.sQYDJXH = field(o, "sQYDJXH", 30);
        info.sQYMC = field(o, "sQYMC", 80);
        info.sFDDBRMC = field(o, "sFDDBRMC", 60);
        info.sBSY = field(o, "sBSY", 60);
        info.sBSYLXHM = field(o, "sBSYLXHM", 50);
        info.sJYDXZQHDM = field(o, "sJYDXZQHDM", 10);
        info.sYYDZ = field(o, "sYYDZ", 200);
        info.sHYDM = field(o, "sHYDM", 20);
        info.sZONECODE = field(o, "sZONECODE", 20);
        list.append(info);
    }
    return true;
}
