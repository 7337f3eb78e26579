// Reading a menus view and ordering its items grows with the number of items times its
// logarithm at most: once every new item was compared with all earlier ones, and ordering
// rescanned each parent's items (80,000 items took 70 s).
#include "views/f_XMLLoader.h"

#include <QString>

#include <benchmark/benchmark.h>

namespace {

QByteArray menus(qsizetype items)
{
    QString nodes;
    for (qsizetype i = 0; i < items; ++i)
        nodes += QStringLiteral("<node><id>m%1</id><parentid>p%2</parentid>"
                                "<displayindex>%3</displayindex></node>")
                     .arg(i)
                     .arg(i % 7)
                     .arg((i * 7919) % 1000);
    return QStringLiteral("<view><menus>%1</menus></view>").arg(nodes).toUtf8();
}

void loadAndOrder(benchmark::State& state)
{
    const QByteArray xml = menus(state.range(0));
    TXMLLoader loader;
    for (auto _ : state) {
        TPolymerMenusEntity entity;
        if (!loader.LoadMenus(entity, xml))
            state.SkipWithError("the view was not read");
        SortMenusByDisplayIndex(entity);
        benchmark::DoNotOptimize(entity.Count());
    }
    state.SetComplexityN(state.range(0));
}
// Seven nodes an item: 12,288 items stay within the node bound.
BENCHMARK(loadAndOrder)
    ->RangeMultiplier(2)
    ->Range(768, 12288)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

} // namespace
