/*
 * Checks the text helpers that pass data as "name=value;" strings, C buffers, JSON lists and
 * taxpayer ids. Two families work on the parameter strings and differ in detail:
 * GetFuncParamsValue, SetFuncParamsValue and DelFuncParamsValue drop empty items when they rebuild
 * a string, while ReadParamValue and WriteParamValue work by item and keep the rest in place. Both
 * store "=" as "&eq%" and ";" as "&lim%" inside a value. Most tests run a table of inputs through
 * one function, so a new rule is usually one more row.
 */
#include "core/TaxpayerId.h"
#include "core/f_GlobalDefine.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

namespace {

// One row of a table; the tests that only read leave value null and never look at it.
struct Case
{
    const char* params;
    const char* name;
    const char* value; // for setters
    const char* expected;
};

} // namespace

// Names match without regard to case, and an empty value does not end the search: in "a=;b=2;a=3"
// the first a is passed over and 3 is returned. An empty result therefore does not tell a missing
// name from an empty value.
TEST(FuncParams, GetFollowsTheFirstNonEmptyMatch)
{
    const Case cases[] = {
        {"a=;b=2;a=3", "a", nullptr, "3"},
        {"a=1;a=2", "A", nullptr, "1"},
        {"x=1", "y", nullptr, ""},
        {"a=;b=2;a=", "a", nullptr, ""},
        {"k=x&eq%y&lim%z;", "k", nullptr, "x=y;z"},
        {"noequals;k=v", "noequals", nullptr, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetFuncParamsValue(c.params, c.name), c.expected) << c.params << " / " << c.name;
}

// Replacing rebuilds the string: "a=1;;k=0" with K becomes "a=1;k=v;", losing the empty item,
// keeping the stored spelling k and ending in a semicolon. Appending adds no final semicolon, and
// an empty value removes the item.
TEST(FuncParams, SetReplacesRemovesOrAppends)
{
    const Case cases[] = {
        {"", "k", "v", "k=v"},         {"a=1", "k", "v", "a=1;k=v"},
        {"a=1;", "k", "v", "a=1;k=v"}, {"a=1;;k=0", "K", "v", "a=1;k=v;"},
        {"a=1;k=0;", "k", "", "a=1;"}, {"a=1", "k", "x=y;z", "a=1;k=x&eq%y&lim%z"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SetFuncParamsValue(c.params, c.name, c.value), c.expected) << c.params;
}

TEST(FuncParams, ValuesSurviveARoundTripExceptTheEscapeTextsThemselves)
{
    // Stored as "sel&eq%1&lim%x&eq%&eq%&lim%&lim%", so its separators cannot split the item.
    const QString tricky = "sel=1;x==;;";
    EXPECT_EQ(GetFuncParamsValue(SetFuncParamsValue("a=1", "k", tricky), "k"), tricky);
    // The escape texts are not escaped themselves, so a value that already holds them comes back
    // decoded.
    EXPECT_EQ(GetFuncParamsValue(SetFuncParamsValue("", "k", "p&eq%q&lim%"), "k"), "p=q;");
}

TEST(FuncParams, DeleteRebuildsOnlyWhenFound)
{
    EXPECT_EQ(DelFuncParamsValue("a=1;;b=2", "A"), "b=2;");
    // With no match the text is returned untouched, double semicolon included.
    EXPECT_EQ(DelFuncParamsValue("a=1;;b=2", "c"), "a=1;;b=2");
    EXPECT_EQ(DelFuncParamsValue("", "a"), "");
}

// Names are compared after decoding, so "n&eq%m" is found as "n=m", and kk does not answer for k.
TEST(ParamValue, ReadFindsWholeNamesOnly)
{
    const Case cases[] = {
        {" k=v ", "K", nullptr, "v"},      {"kk=1;k=2", "k", nullptr, "2"},
        {"a=1;b=", "b", nullptr, ""},      {"a=x&lim%y", "a", nullptr, "x;y"},
        {"n&eq%m=3", "n=m", nullptr, "3"}, {"a=1", "", nullptr, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadParamValue(c.params, c.name), c.expected) << c.params << " / " << c.name;
}

// A bare flag gains its value where it stands. Appending always adds a separator, so "a=1;"
// becomes "a=1;;b=2", unlike SetFuncParamsValue. An empty name writes nothing, but the text is
// still trimmed.
TEST(ParamValue, WriteKeepsPositionAndUsesTheCallersName)
{
    const Case cases[] = {
        {"a=1;flag;b=2", "FLAG", "x", "a=1;FLAG=x;b=2"},
        {"a=1;k=2;b=3", "K", "9", "a=1;K=9;b=3"},
        {"a=1", "b", "2", "a=1;b=2"},
        {"a=1;", "b", "2", "a=1;;b=2"},
        {"", "b", "x;y", "b=x&lim%y"},
        {"  a=1  ", "", "2", "a=1"},
        {"flag", "flag", "1", "flag=1"},
        {"flagx;a=1", "flag", "1", "flagx;a=1;flag=1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WriteParamValue(c.params, c.name, c.value), c.expected) << c.params;
}

TEST(ParamValue, ItemCountAndNames)
{
    // The empty item after the last semicolon counts too.
    EXPECT_EQ(GetParamItemCount("a=1;b=2;"), 3);
    EXPECT_EQ(GetParamItemCount("   "), 0);
    EXPECT_EQ(GetParamItemName("a=1;b", 1), "b");
    EXPECT_EQ(GetParamItemName("a=1;b", 2), "");
    EXPECT_EQ(GetParamItemName("a&eq%x=1", 0), "a=x");
    EXPECT_EQ(GetParamItemName("a=1", -1), "");
    // Positions start at 1, and 0 means not found; a search from 4 sees only the "B".
    EXPECT_EQ(PosTextEx("ab", "xxAB", 1), 3);
    EXPECT_EQ(PosTextEx("ab", "xxAB", 4), 0);
}

TEST(CallBuffers, ZeroSizeAndFreeingNull)
{
    // A non-null start value proves that the call itself sets the pointer to null; it is never
    // dereferenced.
    void* block = reinterpret_cast<void*>(0x1);
    EXPECT_TRUE(VundGetMem(block, 0));
    EXPECT_EQ(block, nullptr);
    EXPECT_TRUE(VundFreeMem(nullptr));

    ASSERT_TRUE(VundGetMem(block, ParamBufferSize));
    const char* bytes = static_cast<const char*>(block);
    EXPECT_TRUE(std::all_of(bytes, bytes + ParamBufferSize, [](char c) { return c == 0; }));
    EXPECT_TRUE(VundFreeMem(block));
}

TEST(CallBuffers, TextsAreWrittenWithinCapacity)
{
    char buffer[8];
    std::memset(buffer, 'X', sizeof buffer);
    // Seven characters and the terminator fill the eight bytes exactly.
    EXPECT_TRUE(WriteBufferText(buffer, 8, "1234567"));
    EXPECT_STREQ(buffer, "1234567");

    std::memset(buffer, 'X', sizeof buffer);
    EXPECT_FALSE(WriteBufferText(buffer, 6, "税务局")); // 9 UTF-8 bytes into 5
    EXPECT_EQ(QString::fromUtf8(buffer), "税");         // cut on a character boundary
    EXPECT_EQ(buffer[6], 'X');                          // nothing past the capacity

    // With no terminator, only the given capacity ends the read.
    const char unterminated[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(ReadBufferText(unterminated, 4), "abcd");
}

TEST(CompanyList, TenFieldsAreReadAndCutToTheirCapacity)
{
    TCompanyAllInfoList list;
    const QString json =
        QStringLiteral(
            R"([{"sQYSBH":"91440300MA5XXXXXX1","sQYMC":"%1","sJYDXZQHDM":"44030012345","sZONECODE":4403},
            {"sQYSBH":"2"}])")
            .arg(QString(50, QChar(0x516C))); // 50 × 公 = 100 GBK bytes
    ASSERT_TRUE(ParseCompanyAllInfoList(json, list));
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].sQYSBH, "91440300MA5XXXXXX1");
    EXPECT_EQ(list[0].sQYMC, QString(40, QChar(0x516C)));
    EXPECT_EQ(list[0].sJYDXZQHDM, "4403001234");
    EXPECT_EQ(list[0].sZONECODE, "4403");
    EXPECT_EQ(list[1].sQYMC, "");

    // The list still holds two companies here, so this also shows that a failed parse empties it.
    // Valid JSON that is not an array succeeds with no companies.
    EXPECT_FALSE(ParseCompanyAllInfoList("not json", list));
    EXPECT_TRUE(list.isEmpty());
    EXPECT_TRUE(ParseCompanyAllInfoList(R"({"a":1})", list));
    EXPECT_TRUE(list.isEmpty());
}

TEST(CompanyList, EachFieldKeepsItsOwnCapacity)
{
    const std::pair<const char*, std::pair<QString TCompanyAllInfo::*, int>> fields[] = {
        {"sQYSBH", {&TCompanyAllInfo::sQYSBH, 30}},
        {"sQYDJXH", {&TCompanyAllInfo::sQYDJXH, 30}},
        {"sQYMC", {&TCompanyAllInfo::sQYMC, 80}},
        {"sFDDBRMC", {&TCompanyAllInfo::sFDDBRMC, 60}},
        {"sBSY", {&TCompanyAllInfo::sBSY, 60}},
        {"sBSYLXHM", {&TCompanyAllInfo::sBSYLXHM, 50}},
        {"sJYDXZQHDM", {&TCompanyAllInfo::sJYDXZQHDM, 10}},
        {"sYYDZ", {&TCompanyAllInfo::sYYDZ, 200}},
        {"sHYDM", {&TCompanyAllInfo::sHYDM, 20}},
        {"sZONECODE", {&TCompanyAllInfo::sZONECODE, 20}},
    };
    QJsonObject company;
    // Each value is one character over its field's capacity; "7" takes one byte in GBK, so bytes
    // and characters agree.
    for (const auto& [key, field] : fields)
        company.insert(QLatin1String(key), QString(field.second + 1, u'7'));
    TCompanyAllInfoList list;
    ASSERT_TRUE(ParseCompanyAllInfoList(
        QString::fromUtf8(QJsonDocument(QJsonArray{company}).toJson()), list));
    ASSERT_EQ(list.size(), 1);
    for (const auto& [key, field] : fields)
        EXPECT_EQ(list[0].*field.first, QString(field.second, u'7')) << key;
}

// An id is whole up to its greatest length, and only of an id's characters; what a field keeps of
// longer text is that length.
TEST(TaxpayerIds, AreWholeUpToTheirLengthAndOnlyOfTheirCharacters)
{
    const std::pair<QString, bool> ids[] = {
        {QStringLiteral("91330100MA2B00300X"), true},
        // 25 characters, as the tax office's lists and the other programs hold them.
        {QString(25, u'9'), true},
        {QString(26, u'9'), false},
        {QString(), false},
        {QStringLiteral("9133 0100"), false},
        {QStringLiteral("../9133"), false},
        {QStringLiteral("A-1@b_2"), true},
    };
    for (const auto& [id, valid] : ids)
        EXPECT_EQ(TaxpayerId::IsValid(id), valid) << id.toStdString();

    // Typed text over the length is split, not refused: the first MaxLength characters are kept
    // and "23" is reported as cut.
    const TaxpayerId::Filtered typed =
        TaxpayerId::Filter(QString(TaxpayerId::MaxLength, u'1') + QStringLiteral("23"));
    EXPECT_EQ(typed.kept, QString(TaxpayerId::MaxLength, u'1'));
    EXPECT_EQ(typed.cut, QStringLiteral("23"));
    EXPECT_EQ(TaxpayerId::Filter(QStringLiteral("A_1"), TaxpayerId::Form::Agency).refused,
              QStringLiteral("_"));
}
