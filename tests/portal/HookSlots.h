// Walks the slots of the portal's hook structures: every std::function member, descending into
// members that are hook structures themselves. A structure is walked member by member through
// a structured binding, so a slot added later is walked without being listed anywhere.
#pragma once

#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

namespace HookSlots {

// The answer for every type the specialisation below does not match.
template <typename T> struct IsFunction : std::false_type
{
};
// Matches only the bare std::function type. A const or reference-qualified one falls to the
// primary template, so callers strip those qualifiers first.
template <typename R, typename... A> struct IsFunction<std::function<R(A...)>> : std::true_type
{
};

// Converts to any member type; counts how many members an aggregate takes.
struct AnyMember
{
    // Declared without a body because it is only named inside a requires expression, where nothing
    // is evaluated.
    template <typename T> operator T() const;
};

// Counts by trial: starting with no initialisers, it adds one AnyMember at a time for as long as T
// can still be brace-initialised. A structure of three members accepts one, two and three, refuses
// a fourth, and gives 3. T has to be an aggregate for the number to mean its members.
template <typename T, typename... Members> constexpr std::size_t memberCount()
{
    // Only asks whether the expression would compile; no T is ever built.
    if constexpr (requires { T{std::declval<Members>()..., AnyMember{}}; })
        return memberCount<T, Members..., AnyMember>();
    else
        return sizeof...(Members);
}

// Expects count and object in the enclosing function. The trailing else chains each use to the
// next, and the block after the last use closes the chain. The test must be if constexpr, since a
// binding with the wrong number of names does not compile. The bound names are lvalues, so the
// tuple refers to the object's own members and must not outlive the object.
#define KV_HOOK_BIND(n, ...)                                                                       \
    if constexpr (count == n) {                                                                    \
        auto& [__VA_ARGS__] = object;                                                              \
        return std::forward_as_tuple(__VA_ARGS__);                                                 \
    } else

// The members of an aggregate of up to 32 members, as a tuple of references.
template <typename T> auto members(T& object)
{
    // T is deduced as const for a const object; the qualifier is dropped so that both forms share
    // one count.
    constexpr std::size_t count = memberCount<std::remove_const_t<T>>();
    // To raise the limit, add a KV_HOOK_BIND line for each new size and change this number with
    // them. Otherwise a larger structure would reach the final block, which returns nothing.
    static_assert(count <= 32, "a hook structure of more than 32 members");
    // For a count of 3 only the third line survives, so a single return is left and the tuple type
    // follows from it.
    KV_HOOK_BIND(1, a1)
    KV_HOOK_BIND(2, a1, a2)
    KV_HOOK_BIND(3, a1, a2, a3)
    KV_HOOK_BIND(4, a1, a2, a3, a4)
    KV_HOOK_BIND(5, a1, a2, a3, a4, a5)
    KV_HOOK_BIND(6, a1, a2, a3, a4, a5, a6)
    KV_HOOK_BIND(7, a1, a2, a3, a4, a5, a6, a7)
    KV_HOOK_BIND(8, a1, a2, a3, a4, a5, a6, a7, a8)
    KV_HOOK_BIND(9, a1, a2, a3, a4, a5, a6, a7, a8, a9)
    KV_HOOK_BIND(10, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10)
    KV_HOOK_BIND(11, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11)
    KV_HOOK_BIND(12, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12)
    KV_HOOK_BIND(13, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13)
    KV_HOOK_BIND(14, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14)
    KV_HOOK_BIND(15, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15)
    KV_HOOK_BIND(16, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16)
    KV_HOOK_BIND(17, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17)
    KV_HOOK_BIND(18, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17,
                 a18)
    KV_HOOK_BIND(19, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17,
                 a18, a19)
    KV_HOOK_BIND(20, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17,
                 a18, a19, a20)
    KV_HOOK_BIND(21, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17,
                 a18, a19, a20, a21)
    KV_HOOK_BIND(22, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17,
                 a18, a19, a20, a21, a22)
    KV_HOOK_BIND(23, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17,
                 a18, a19, a20, a21, a22, a23)
    KV_HOOK_BIND(24, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17,
                 a18, a19, a20, a21, a22, a23, a24)
    KV_HOOK_BIND(25, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17,
                 a18, a19, a20, a21, a22, a23, a24, a25)
    KV_HOOK_BIND(26, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17,
                 a18, a19, a20, a21, a22, a23, a24, a25, a26)
    KV_HOOK_BIND(27, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17,
                 a18, a19, a20, a21, a22, a23, a24, a25, a26, a27)
    KV_HOOK_BIND(28, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17,
                 a18, a19, a20, a21, a22, a23, a24, a25, a26, a27, a28)
    KV_HOOK_BIND(29, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17,
                 a18, a19, a20, a21, a22, a23, a24, a25, a26, a27, a28, a29)
    KV_HOOK_BIND(30, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17,
                 a18, a19, a20, a21, a22, a23, a24, a25, a26, a27, a28, a29, a30)
    KV_HOOK_BIND(31, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17,
                 a18, a19, a20, a21, a22, a23, a24, a25, a26, a27, a28, a29, a30, a31)
    KV_HOOK_BIND(32, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17,
                 a18, a19, a20, a21, a22, a23, a24, a25, a26, a27, a28, a29, a30, a31, a32)
    {
        // Reached only with a count of 0. The condition depends on T, so it stops the build just
        // for such a type.
        static_assert(count > 0, "not a hook structure");
    }
}
#undef KV_HOOK_BIND

// "path#n" of every empty slot: n counts the members of the structure from 1.
template <typename T> void emptySlots(const T& object, const QString& path, QStringList& empty)
{
    // Names nest as the walk descends: with the path "services", an empty third slot in the second
    // member is reported as "services#2#3". Results are appended and the list is never cleared, so
    // one list can gather several structures.
    const auto tuple = members(object);
    // Members differ in type, so their indexes must be compile-time constants and an ordinary loop
    // will not do. The fold over the comma operator runs the inner lambda once per index, left to
    // right, which keeps the report in declaration order.
    [&]<std::size_t... I>(std::index_sequence<I...>)
    {
        (
            [&] {
                // Refers to the member itself; no std::function is copied.
                const auto& member = std::get<I>(tuple);
                using Member = std::remove_cvref_t<decltype(member)>;
                const QString name = path + u'#' + QString::number(I + 1);
                if constexpr (IsFunction<Member>::value) {
                    // A std::function without a target converts to false.
                    if (!member)
                        empty << name;
                } else if constexpr (std::is_aggregate_v<Member>) {
                    // Members that are neither std::function nor an aggregate, such as a number,
                    // are passed over without a report.
                    emptySlots(member, name, empty);
                }
            }(),
            ...);
    }
    (std::make_index_sequence<std::tuple_size_v<decltype(tuple)>>{});
}

} // namespace HookSlots
