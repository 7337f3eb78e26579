/*
 * Describes three fixed company records as tables of name, offset and width, and converts between
 * texts held in memory and length-prefixed GBK bytes. A TTextRecord points at one of the layouts
 * and keeps one text per table row, so a row's index serves both the table and the values. Texts
 * are cut to width when set; pack writes them at their offsets and unpack reads them back.
 * Compile-time checks tie the tables to one another's offsets, to the packed structs and to the
 * record sizes, so a mistyped offset stops the build.
 */
#include "f_CompanyRecords.h"

#include "core/Gbk.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// Base record fields in order; the packed struct's offsets are checked against these below.
constexpr TRecordField kCompanyFields[] = {
    {"qyid", "qyid", 0, 20},
    {"nsrsbh", "nsrsbh", 21, 30},
    {"djxh", "djxh", 52, 30},
    {"swdjzh", "swdjzh", 83, 30},
    {"qymc", "qymc", 114, 80},
    {"fddbrmc", "fddbrmc", 195, 60},
    {"cwfzr", "cwfzr", 256, 60},
    {"cwfzrlxhm", "cwfzrlxhm", 317, 50},
    {"cwfzrbgdh", "cwfzrbgdh", 368, 50},
    {"bsy", "bsy", 419, 60},
    {"bsylxhm", "bsylxhm", 480, 50},
    {"bsybgdh", "bsybgdh", 531, 50},
    {"ssdxzqhdm", "ssdxzqhdm", 582, 10},
    {"jydxzqhdm", "jydxzqhdm", 593, 10},
    {"zcdz", "zcdz", 604, 200},
    {"yydz", "yydz", 805, 200},
    {"yzbm", "postCode", 1006, 6},
    {"email", "email", 1013, 60},
    {"qydhhm", "lxdh", 1074, 60},
    {"qyczhm", "czhm", 1135, 60},
    {"hydm", "hydldm", 1196, 20},
    {"hymc", "hymc", 1217, 60},
    {"ZONECODE", "", 1587, 20},
    {"EXTRA1", "", 1868, 30},
    {"EXTRA2", "", 1899, 30},
    {"EXTRA3", "", 1930, 30},
    {"EXTRA4", "", 1961, 30},
    {"EXTRA5", "", 1992, 30},
};

constexpr TRecordField kDSFields[] = {
    {"KJYWRMC", "", 0, 80},    {"KJYWRBM", "", 81, 20},   {"NSRSBH", "", 102, 20},
    {"ZGSWJG", "", 123, 20},   {"ZGSWJGMC", "", 144, 80}, {"YZBM", "", 225, 6},
    {"DZ", "", 232, 80},       {"DH", "", 313, 32},       {"DZXX", "", 346, 50},
    {"CWFZR", "", 397, 40},    {"FRDB", "", 438, 40},     {"DJZCLX", "", 479, 3},
    {"DJZCLXMC", "", 483, 50}, {"HY", "", 534, 20},       {"HYMC", "", 555, 50},
    {"SBYF", "", 606, 6},      {"GSGBZE", "", 613, 30},   {"SFSS", "", 644, 1},
    {"GXSJ", "", 646, 20},     {"GXBZ", "", 667, 2},
};

constexpr TRecordField kGSFields[] = {
    {"NSRSBH", "", 0, 30},       {"NSRBM", "", 31, 30},      {"NSRMC", "", 62, 80},
    {"FDDBRMC", "", 143, 60},    {"DHHM", "", 204, 60},      {"YZBM", "", 265, 6},
    {"ZCDZ", "", 272, 200},      {"YYDZ", "", 473, 200},     {"SSHY", "", 674, 20},
    {"SSHYMC", "", 695, 60},     {"DJZCLX_DM", "", 756, 8},  {"NSRZT", "", 765, 20},
    {"KKYH", "", 786, 40},       {"YHZH", "", 827, 100},     {"NSRLX", "", 928, 20},
    {"XYDJ", "", 949, 20},       {"SSSWJG_DM", "", 970, 20}, {"SSSWJG_MC", "", 991, 80},
    {"SSDLJG", "", 1072, 20},    {"JKBZ", "", 1093, 1},      {"ZDH", "", 1095, 20},
    {"SQR", "", 1116, 20},       {"SMR", "", 1137, 20},      {"KSSCJYRQ", "", 1158, 20},
    {"KSHLND", "", 1179, 20},    {"KJZG", "", 1200, 20},     {"ZJFMC", "", 1221, 50},
    {"ZJGSWDJH", "", 1272, 20},  {"FZR", "", 1293, 20},      {"JBZH", "", 1314, 50},
    {"FLZSH", "", 1365, 50},     {"ICCARD", "", 1416, 255},  {"QYLXDM", "", 1672, 20},
    {"QYLXMC", "", 1693, 50},    {"GXSJ", "", 1744, 20},     {"GXBZ", "", 1765, 2},
    {"OVERFLOW", "", 1768, 255},
};

// Fields lie one after the other, from `first` to `last`, each taking its width plus the length
// byte, and the last ends within the record.
template <std::size_t N>
constexpr bool packedInOrder(const TRecordField (&fields)[N], std::size_t first, std::size_t last,
                             int size)
{
    // `last` is included: each step compares a field with its successor. In the company table qyid
    // at 0 with width 20 needs 21 bytes, so nsrsbh must start at 21.
    for (std::size_t i = first; i < last; ++i)
        if (fields[i].offset + fields[i].width + 1 != fields[i + 1].offset)
            return false;
    return fields[last].offset + fields[last].width + 1 <= size;
}

// The run stops at index 21 (hymc), which ends at 1217 + 60 + 1 = 1278. ZONECODE at index 22
// starts only at 1587, so it is checked by itself against the struct. Inserting a row means
// adjusting the indices in these checks.
static_assert(packedInOrder(kCompanyFields, 0, 21, CompanyBaseInfoSize));
static_assert(std::size_t(kCompanyFields[1].offset) == offsetof(TCompanyBaseInfoRecord, nsrsbh));
static_assert(std::size_t(kCompanyFields[21].offset) == offsetof(TCompanyBaseInfoRecord, hymc));
static_assert(std::size_t(kCompanyFields[22].offset) == offsetof(TCompanyMainInfoRecord, zoneCode));
// The extra columns form a second unbroken run; EXTRA5 ends at 1992 + 31 = 2023, one byte short of
// the record's end.
static_assert(packedInOrder(kCompanyFields, 23, 27, CompanyAllInfoSize));
static_assert(std::size_t(kCompanyFields[23].offset) == offsetof(TCompanyAllInfoRecord, extra));
// The last field ends at 667 + 3 = 670; the bytes from there to 926 belong to no field and stay
// zero in pack.
static_assert(packedInOrder(kDSFields, 0, std::size(kDSFields) - 1, CompanyDSRecordSize));
// OVERFLOW ends at 1768 + 256 = 2024, exactly the record size, so this table has no room for
// another field.
static_assert(packedInOrder(kGSFields, 0, std::size(kGSFields) - 1, CompanyGSRecordSize));
static_assert(kGSFields[std::size(kGSFields) - 1].offset == 1768);

// Records keep the address of their layout, so the layouts have static lifetime and never change.
const TRecordLayout kCompanyLayout{CompanyAllInfoSize, kCompanyFields,
                                   int(std::size(kCompanyFields))};
const TRecordLayout kDSLayout{CompanyDSRecordSize, kDSFields, int(std::size(kDSFields))};
const TRecordLayout kGSLayout{CompanyGSRecordSize, kGSFields, int(std::size(kGSFields))};

} // namespace

const TRecordLayout& CompanyRecordLayout()
{
    return kCompanyLayout;
}

const TRecordLayout& CompanyDSRecordLayout()
{
    return kDSLayout;
}

const TRecordLayout& CompanyGSRecordLayout()
{
    return kGSLayout;
}

// Only the address of the layout is kept, so the layout must outlive the record and its copies.
TTextRecord::TTextRecord(const TRecordLayout& layout) : m_layout(&layout), m_values(layout.count) {}

int TTextRecord::indexOf(const QString& field) const
{
    // The match is exact, including case: "qymc" finds a company field, "QYMC" does not.
    for (int i = 0; i < m_layout->count; ++i)
        if (field == QLatin1String(m_layout->fields[i].name))
            return i;
    return -1;
}

QString TTextRecord::value(const QString& field) const
{
    const int i = indexOf(field);
    return i < 0 ? QString() : m_values[i];
}

void TTextRecord::set(const QString& field, const QString& text)
{
    const int i = indexOf(field);
    // Encoding and decoding again makes the held text the one that a pack and unpack would give
    // back. In a field of width 6, three two-byte characters fit and a fourth is dropped.
    if (i >= 0)
        m_values[i] = Gbk::decode(Gbk::encodeCut(text, m_layout->fields[i].width));
}

void TTextRecord::clear()
{
    // Empties the texts but keeps their number, since the indices from the layout must stay valid.
    for (QString& v : m_values)
        v.clear();
}

QByteArray TTextRecord::pack(int size) const
{
    if (size <= 0 || size > m_layout->size)
        size = m_layout->size;
    QByteArray bytes(size, '\0');
    for (int i = 0; i < m_layout->count; ++i) {
        const TRecordField& f = m_layout->fields[i];
        // A field that would cross the end is left out whole, not shortened. At 1534 bytes hymc,
        // ending at 1278, is written and ZONECODE at 1587 is not.
        if (f.offset + f.width + 1 > size)
            continue;
        const QByteArray text = Gbk::encodeCut(m_values[i], f.width);
        // No width in the tables exceeds 255, so the length fits its single byte.
        bytes[f.offset] = char(quint8(text.size()));
        std::memcpy(bytes.data() + f.offset + 1, text.constData(), std::size_t(text.size()));
    }
    return bytes;
}

void TTextRecord::unpack(const QByteArray& bytes)
{
    // Clearing first leaves fields beyond the end of short input empty instead of holding their
    // former texts.
    clear();
    for (int i = 0; i < m_layout->count; ++i) {
        const TRecordField& f = m_layout->fields[i];
        if (f.offset + f.width + 1 > bytes.size())
            continue;
        // The cast keeps lengths of 128 and more from turning negative where char is signed. The
        // width caps a length byte that is too large, so the text never runs into the next field.
        const int length = std::min<int>(quint8(bytes[f.offset]), f.width);
        m_values[i] = Gbk::decode(bytes.mid(f.offset + 1, length));
    }
}

TTextRecord NewCompanyRecord()
{
    return TTextRecord(kCompanyLayout);
}

TTextRecord NewCompanyDSRecord()
{
    return TTextRecord(kDSLayout);
}

TTextRecord NewCompanyGSRecord()
{
    return TTextRecord(kGSLayout);
}
