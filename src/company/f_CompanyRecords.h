// The fixed company records that the modules library exchanges with the portal and other
// modules: length-prefixed GBK texts of fixed byte widths at fixed offsets. Inside the program a
// record is a TTextRecord (one text per field, already cut to its width); the byte form exists
// only where a record crosses a library boundary (pack / unpack).
#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

#include <array>
#include <cstddef>

// One field: its name (the column name, or the member name of the company record), the key under
// which the account service delivers it (company record only), its offset and width in bytes. A
// field of width n occupies n + 1 bytes: the length byte and the text.
struct TRecordField
{
    const char* name;
    const char* accountKey;
    int offset;
    int width;
};

struct TRecordLayout
{
    int size;
    const TRecordField* fields;
    int count;
};

// The company record with extra columns (2,024 bytes): the base record (1,534 bytes, fields
// qyid .. hymc), two reserved bytes, the extension part (332 bytes, of which ZONECODE at 1587 is
// used) and the five extra columns EXTRA1 .. EXTRA5 of width 30.
const TRecordLayout& CompanyRecordLayout();
inline constexpr int CompanyBaseInfoSize = 1534;
inline constexpr int CompanyMainInfoSize = 1868;
inline constexpr int CompanyAllInfoSize = 2024;
// The local-tax record (926 bytes, one KV_QYDSXX row).
const TRecordLayout& CompanyDSRecordLayout();
inline constexpr int CompanyDSRecordSize = 926;
// The state-tax record (2,024 bytes, one KV_QYGSXX row), ending with the overflow parameter text
// OVERFLOW that holds "KKYH" when the bank name is too long for its field.
const TRecordLayout& CompanyGSRecordLayout();
inline constexpr int CompanyGSRecordSize = 2024;

class TTextRecord
{
public:
    explicit TTextRecord(const TRecordLayout& layout);

    const TRecordLayout& layout() const { return *m_layout; }
    // Empty for an unknown field.
    QString value(const QString& field) const;
    // Stores the text cut to the field's width without splitting a GBK character; an unknown
    // field is ignored.
    void set(const QString& field, const QString& text);
    void clear();

    // The byte form, zero-filled, cut to `size` bytes (a company record gives its base record
    // for CompanyBaseInfoSize); the layout's size when size is 0.
    QByteArray pack(int size = 0) const;
    // Reads the fields that lie within the bytes.
    void unpack(const QByteArray& bytes);

private:
    int indexOf(const QString& field) const;

    const TRecordLayout* m_layout;
    QVector<QString> m_values;
};

TTextRecord NewCompanyRecord();
TTextRecord NewCompanyDSRecord();
TTextRecord NewCompanyGSRecord();

// What does not fit the company base record: the full name, business address and registered
// address, and the registered legal representative.
struct TCompanyJCEx
{
    QString qymc;
    QString yydz;
    QString zcdz;
    QString fddbrmcReg;
};

// What does not fit the local-tax record: the full withholding agent's name and address.
struct TCompanyDSEx
{
    QString kjywrmc;
    QString dz;
};

#pragma pack(push, 1)
// The byte forms at the library boundary. Each text field is its length byte followed by the
// bytes of its width.
struct TCompanyBaseInfoRecord
{
    char qyid[21];
    char nsrsbh[31];
    char djxh[31];
    char swdjzh[31];
    char qymc[81];
    char fddbrmc[61];
    char cwfzr[61];
    char cwfzrlxhm[51];
    char cwfzrbgdh[51];
    char bsy[61];
    char bsylxhm[51];
    char bsybgdh[51];
    char ssdxzqhdm[11];
    char jydxzqhdm[11];
    char zcdz[201];
    char yydz[201];
    char yzbm[7];
    char email[61];
    char qydhhm[61];
    char qyczhm[61];
    char hydm[21];
    char hymc[61];
    char reserved[256];
};

struct TCompanyMainInfoRecord
{
    TCompanyBaseInfoRecord base;
    char reserved[2];
    char extReserved1[51];
    char zoneCode[21];
    char extReserved2[260];
};

struct TCompanyAllInfoRecord
{
    TCompanyMainInfoRecord main;
    char extra[5][31];
    char reserved;
};

struct TCompanyDSRecord
{
    char bytes[CompanyDSRecordSize];
};

struct TCompanyGSRecord
{
    char bytes[CompanyGSRecordSize];
};
#pragma pack(pop)

static_assert(sizeof(TCompanyBaseInfoRecord) == CompanyBaseInfoSize);
static_assert(sizeof(TCompanyMainInfoRecord) == CompanyMainInfoSize);
static_assert(sizeof(TCompanyAllInfoRecord) == CompanyAllInfoSize);
static_assert(offsetof(TCompanyBaseInfoRecord, nsrsbh) == 21);
static_assert(offsetof(TCompanyBaseInfoRecord, qymc) == 114);
static_assert(offsetof(TCompanyBaseInfoRecord, zcdz) == 604);
static_assert(offsetof(TCompanyBaseInfoRecord, yzbm) == 1006);
static_assert(offsetof(TCompanyBaseInfoRecord, hymc) == 1217);
static_assert(offsetof(TCompanyBaseInfoRecord, reserved) == 1278);
static_assert(offsetof(TCompanyMainInfoRecord, zoneCode) == 1587);
static_assert(offsetof(TCompanyAllInfoRecord, extra) == 1868);
