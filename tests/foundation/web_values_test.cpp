/*
 * Edits a value list through its table of function pointers and checks which tables are accepted.
 * The calls pass the list itself as first argument, so one table can serve several lists.
 * Acceptance needs an equal interface version and a size no smaller than the table known here.
 */
#include "foundation/f_WebValues.h"

#include <gtest/gtest.h>

namespace web_values_test {
namespace {

QStringList names(KVWebValues& list)
{
    QStringList result;
    for (int i = 0; i < list.funcs->GetCount(&list); ++i)
        result << WebValueName(list.funcs->GetItem(&list, i));
    return result;
}

TEST(PageValues, AListChangesAsThePluginEditsItThroughItsTable)
{
    TWebValues list;
    list.funcs->Add(&list, "a");
    list.funcs->Add(&list, "b");
    list.funcs->Insert(&list, 99, "last"); // clamped to the end
    list.funcs->Insert(&list, -5, "first");
    EXPECT_EQ(names(list), QStringList({"first", "a", "b", "last"}));
    // Names are compared without regard to case, so "B" finds "b" at index 2.
    EXPECT_EQ(list.funcs->IndexOfName(&list, "B"), 2);

    list.funcs->Delete(&list, 1);
    EXPECT_EQ(names(list), QStringList({"first", "b", "last"}));
    list.funcs->Clear(&list);
    EXPECT_EQ(list.funcs->GetCount(&list), 0);
    EXPECT_EQ(list.funcs->GetItem(&list, 0), nullptr);
}

TEST(PageValues, TablesOfAnotherInterfaceVersionOrShorterAreRefused)
{
    const TWebValue original;
    struct Case
    {
        const char* name;
        uint32_t abiVersion;
        uint32_t size;
        bool compatible;
    };
    // A longer table still begins with the known entries, while one byte less would cut into the
    // last of them.
    const Case cases[] = {
        {"this interface", KV_BROWSE_PLUGIN_ABI_VERSION, sizeof(KVWebValueFuncs), true},
        {"a longer table of a later side", KV_BROWSE_PLUGIN_ABI_VERSION,
         sizeof(KVWebValueFuncs) + 8, true},
        {"another version", KV_BROWSE_PLUGIN_ABI_VERSION + 1, sizeof(KVWebValueFuncs), false},
        {"a shorter table", KV_BROWSE_PLUGIN_ABI_VERSION, sizeof(KVWebValueFuncs) - 1, false},
    };
    for (const Case& c : cases) {
        // Each case alters a fresh copy of a valid table, so only version or size can change the
        // outcome.
        KVWebValueFuncs table = *original.funcs;
        table.abiVersion = c.abiVersion;
        table.size = c.size;
        const KVWebValue value{&table};
        EXPECT_EQ(IsCompatibleWebValue(&value), c.compatible) << c.name;
    }
    const KVWebValue withoutTable{nullptr};
    EXPECT_FALSE(IsCompatibleWebValue(&withoutTable));
}

} // namespace
} // namespace web_values_test
