// The operator record: the account (code, name, password digest, main id, status), the
// person behind it, the extension row and the role. Inside the program it is a plain C++
// record; TOperatorInfoRecord is its fixed 2,368-byte form for the modules library's C exports
// (GBK short strings at fixed offsets), of which the first 799 bytes are the account-list entry.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>

struct TOperatorBaseInfo
{
    QString CZY_DM;
    QString CZY_MC;
    QString PWD; // the password digest, never the password
    bool ISSysUser = false;
    QString UserID; // the account's user id
    QString MainID;
    bool Status = false;
    QString Describe;
};

struct TOperatorInfo : TOperatorBaseInfo
{
    // Extension row.
    QString SFXZSJ;
    double XZSJ = 0;   // days since 1899-12-30
    double ZHDLSJ = 0; // last login, days since 1899-12-30; 0 when never
    // User record.
    QString USERID; // the user record's id
    QString XM;
    QString SFZHM;
    QString CW;
    QString POSTID;
    QString PostName;
    QString ORGID;
    QString SSBM;
    QString DHHM;
    QString EMAIL;
    QString ZZ;
    QString XZQHDM;
    QString SEX;
    QString BIRTHDAY;
    QString QQ;
    QString UserStatus;
    QString UserDescribe;
    // Role.
    QString JS_DM;
    QString JS_MC;

    void ClearBase() { static_cast<TOperatorBaseInfo&>(*this) = TOperatorBaseInfo(); }
    void ClearExtension()
    {
        SFXZSJ.clear();
        XZSJ = ZHDLSJ = 0;
    }
    void ClearUserRecord();
    void ClearRole()
    {
        JS_DM.clear();
        JS_MC.clear();
    }
};

#pragma pack(push, 1)
// A short string: length byte, then at most N bytes of GBK text.
template <std::size_t N> struct TShortString
{
    std::uint8_t length;
    char bytes[N];
};

struct TOperatorInfoRecord
{
    TShortString<40> CZY_DM;
    TShortString<100> CZY_MC;
    TShortString<60> PWD;
    std::uint8_t ISSysUser;
    TShortString<40> UserID;
    TShortString<40> MainID;
    std::uint8_t Status;
    TShortString<255> Describe;
    char reserved1[257];
    TShortString<1> SFXZSJ;
    char pad1[6];
    double XZSJ;
    double ZHDLSJ;
    char reserved2[256];
    TShortString<40> USERID;
    TShortString<50> XM;
    TShortString<32> SFZHM;
    TShortString<20> CW;
    TShortString<50> POSTID;
    TShortString<100> PostName;
    TShortString<50> ORGID;
    TShortString<100> SSBM;
    TShortString<32> DHHM;
    TShortString<60> EMAIL;
    TShortString<200> ZZ;
    TShortString<20> XZQHDM;
    TShortString<2> SEX;
    TShortString<30> BIRTHDAY;
    TShortString<20> QQ;
    TShortString<1> UserStatus;
    TShortString<50> UserDescribe;
    char reserved3[289];
    TShortString<20> JS_DM;
    TShortString<50> JS_MC;
    char reserved4[53];
};
#pragma pack(pop)

static_assert(sizeof(TOperatorInfoRecord) == 2368);
static_assert(offsetof(TOperatorInfoRecord, CZY_MC) == 41);
static_assert(offsetof(TOperatorInfoRecord, PWD) == 142);
static_assert(offsetof(TOperatorInfoRecord, ISSysUser) == 203);
static_assert(offsetof(TOperatorInfoRecord, UserID) == 204);
static_assert(offsetof(TOperatorInfoRecord, MainID) == 245);
static_assert(offsetof(TOperatorInfoRecord, Status) == 286);
static_assert(offsetof(TOperatorInfoRecord, Describe) == 287);
static_assert(offsetof(TOperatorInfoRecord, SFXZSJ) == 800);
static_assert(offsetof(TOperatorInfoRecord, XZSJ) == 808);
static_assert(offsetof(TOperatorInfoRecord, ZHDLSJ) == 816);
static_assert(offsetof(TOperatorInfoRecord, USERID) == 1080);
static_assert(offsetof(TOperatorInfoRecord, XM) == 1121);
static_assert(offsetof(TOperatorInfoRecord, SFZHM) == 1172);
static_assert(offsetof(TOperatorInfoRecord, CW) == 1205);
static_assert(offsetof(TOperatorInfoRecord, POSTID) == 1226);
static_assert(offsetof(TOperatorInfoRecord, PostName) == 1277);
static_assert(offsetof(TOperatorInfoRecord, ORGID) == 1378);
static_assert(offsetof(TOperatorInfoRecord, SSBM) == 1429);
static_assert(offsetof(TOperatorInfoRecord, DHHM) == 1530);
static_assert(offsetof(TOperatorInfoRecord, EMAIL) == 1563);
static_assert(offsetof(TOperatorInfoRecord, ZZ) == 1624);
static_assert(offsetof(TOperatorInfoRecord, XZQHDM) == 1825);
static_assert(offsetof(TOperatorInfoRecord, SEX) == 1846);
static_assert(offsetof(TOperatorInfoRecord, BIRTHDAY) == 1849);
static_assert(offsetof(TOperatorInfoRecord, QQ) == 1880);
static_assert(offsetof(TOperatorInfoRecord, UserStatus) == 1901);
static_assert(offsetof(TOperatorInfoRecord, UserDescribe) == 1903);
static_assert(offsetof(TOperatorInfoRecord, JS_DM) == 2243);
static_assert(offsetof(TOperatorInfoRecord, JS_MC) == 2264);
// The account-list entry is the record's first 799 bytes.
inline constexpr std::size_t OperatorBaseInfoSize = 799;
static_assert(offsetof(TOperatorInfoRecord, reserved1) + 256 == OperatorBaseInfoSize);

// The fixed form, zero-filled, texts cut at their widths without splitting a character.
TOperatorInfoRecord ToRecord(const TOperatorInfo& info);
TOperatorInfo FromRecord(const TOperatorInfoRecord& record);
