// The bounded reader of outside XML: reading grows linearly with the number of elements, and
// the reproductions of deep and wide files (a menu nested 100,000 deep, a flat one of 2,000,000
// elements) are refused in milliseconds, not minutes.
#include "foundation/GbkXml.h"

#include <benchmark/benchmark.h>

namespace {

QByteArray flat(qsizetype elements)
{
    return "<menu>" + QByteArray("<POSTTION><CODE>02-01</CODE></POSTTION>").repeated(elements) +
           "</menu>";
}

void readFlat(benchmark::State& state)
{
    const QByteArray xml = flat(state.range(0));
    for (auto _ : state) {
        QDomDocument doc;
        QString error;
        benchmark::DoNotOptimize(ParseXmlBytes(xml, doc, error));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(readFlat)->RangeMultiplier(4)->Range(256, 32768)->Complexity(benchmark::oN);

void refuse(benchmark::State& state, const QByteArray& xml)
{
    for (auto _ : state) {
        QDomDocument doc;
        QString error;
        if (ParseXmlBytes(xml, doc, error, QStringLiteral("Menu.xml")))
            state.SkipWithError("the text was read");
    }
}

void refuseDeep(benchmark::State& state)
{
    const int depth = 100000;
    refuse(state, QByteArray("<n>").repeated(depth) + QByteArray("</n>").repeated(depth));
}
BENCHMARK(refuseDeep)->Unit(benchmark::kMillisecond);

void refuseWide(benchmark::State& state)
{
    refuse(state, "<r>" + QByteArray("<e/>").repeated(2000000) + "</r>");
}
BENCHMARK(refuseWide)->Unit(benchmark::kMillisecond);

} // namespace
