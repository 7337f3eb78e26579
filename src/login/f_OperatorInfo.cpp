/*
 * Converts an operator record between the Qt form used in the program and the packed fixed layout,
 * field by field in both directions. ToRecord and FromRecord cover the same fields, so a field
 * added to one belongs in the other and in the layout. Text passes through put and get, which
 * handle the GBK encoding and the length byte.
 */
#include "f_OperatorInfo.h"

#include "core/Gbk.h"

#include <cstring>

namespace {

// The byte count fits the length byte because the widest text field is 255 bytes. No terminating
// zero is written.
template <std::size_t N> void put(TShortString<N>& target, const QString& text)
{
    const QByteArray bytes = Gbk::encodeCut(text, int(N));
    target.length = std::uint8_t(bytes.size());
    std::memcpy(target.bytes, bytes.constData(), std::size_t(bytes.size()));
}

// The stored length is capped at the field width, so a wrong length byte cannot read into the next
// field: a length of 9 in the 2-byte SEX yields 2 bytes.
template <std::size_t N> QString get(const TShortString<N>& source)
{
    return Gbk::decode(QByteArray(source.bytes, std::min<int>(source.length, int(N))));
}

} // namespace

void TOperatorInfo::ClearUserRecord()
{
    // USERID is the person's id; the account's UserID differs only in case and keeps its value.
    for (QString* text : {&USERID, &XM, &SFZHM, &CW, &POSTID, &PostName, &ORGID, &SSBM, &DHHM,
                          &EMAIL, &ZZ, &XZQHDM, &SEX, &BIRTHDAY, &QQ, &UserStatus, &UserDescribe})
        text->clear();
}

TOperatorInfoRecord ToRecord(const TOperatorInfo& info)
{
    TOperatorInfoRecord r;
    // Clears the reserved and padding bytes and the tails behind short texts, which nothing below
    // writes.
    std::memset(&r, 0, sizeof r);
    put(r.CZY_DM, info.CZY_DM);
    put(r.CZY_MC, info.CZY_MC);
    put(r.PWD, info.PWD);
    r.ISSysUser = info.ISSysUser ? 1 : 0;
    put(r.UserID, info.UserID);
    put(r.MainID, info.MainID);
    r.Status = info.Status ? 1 : 0;
    put(r.Describe, info.Describe);
    put(r.SFXZSJ, info.SFXZSJ);
    r.XZSJ = info.XZSJ;
    r.ZHDLSJ = info.ZHDLSJ;
    put(r.USERID, info.USERID);
    put(r.XM, info.XM);
    put(r.SFZHM, info.SFZHM);
    put(r.CW, info.CW);
    put(r.POSTID, info.POSTID);
    put(r.PostName, info.PostName);
    put(r.ORGID, info.ORGID);
    put(r.SSBM, info.SSBM);
    put(r.DHHM, info.DHHM);
    put(r.EMAIL, info.EMAIL);
    put(r.ZZ, info.ZZ);
    put(r.XZQHDM, info.XZQHDM);
    put(r.SEX, info.SEX);
    put(r.BIRTHDAY, info.BIRTHDAY);
    put(r.QQ, info.QQ);
    put(r.UserStatus, info.UserStatus);
    put(r.UserDescribe, info.UserDescribe);
    put(r.JS_DM, info.JS_DM);
    put(r.JS_MC, info.JS_MC);
    return r;
}

TOperatorInfo FromRecord(const TOperatorInfoRecord& r)
{
    TOperatorInfo info;
    info.CZY_DM = get(r.CZY_DM);
    info.CZY_MC = get(r.CZY_MC);
    info.PWD = get(r.PWD);
    info.ISSysUser = r.ISSysUser != 0;
    info.UserID = get(r.UserID);
    info.MainID = get(r.MainID);
    info.Status = r.Status != 0;
    info.Describe = get(r.Describe);
    info.SFXZSJ = get(r.SFXZSJ);
    info.XZSJ = r.XZSJ;
    info.ZHDLSJ = r.ZHDLSJ;
    info.USERID = get(r.USERID);
    info.XM = get(r.XM);
    info.SFZHM = get(r.SFZHM);
    info.CW = get(r.CW);
    info.POSTID = get(r.POSTID);
    info.PostName = get(r.PostName);
    info.ORGID = get(r.ORGID);
    info.SSBM = get(r.SSBM);
    info.DHHM = get(r.DHHM);
    info.EMAIL = get(r.EMAIL);
    info.ZZ = get(r.ZZ);
    info.XZQHDM = get(r.XZQHDM);
    info.SEX = get(r.SEX);
    info.BIRTHDAY = get(r.BIRTHDAY);
    info.QQ = get(r.QQ);
    info.UserStatus = get(r.UserStatus);
    info.UserDescribe = get(r.UserDescribe);
    info.JS_DM = get(r.JS_DM);
    info.JS_MC = get(r.JS_MC);
    return info;
}
