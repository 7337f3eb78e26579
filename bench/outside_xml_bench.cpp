// The bounded reader of outside XML: reading grows linearly with the number of elements, and
// the reproductions of deep and wide files (a menu nested 100,000 deep, plainly or in prefixed
// names, a flat one of 2,000,000 elements, one of 8 MB in attributes) are refused in
// milliseconds, not minutes; peak_rss_mb of the largest text read within the bounds (run
// alone with --benchmark_filter) stays near 150 MB.
#include "foundation/GbkXml.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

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

void refuseDeepPrefixed(benchmark::State& state)
{
    const int depth = 100000;
    refuse(state, QByteArray("<x:a>").repeated(depth) + QByteArray("</x:a>").repeated(depth));
}
BENCHMARK(refuseDeepPrefixed)->Unit(benchmark::kMillisecond);

void refuseWide(benchmark::State& state)
{
    refuse(state, "<r>" + QByteArray("<e/>").repeated(2000000) + "</r>");
}
BENCHMARK(refuseWide)->Unit(benchmark::kMillisecond);

// A menu file just under the size bound whose elements carry attributes: refused by its nodes.
void refuseWideAttributes(benchmark::State& state)
{
    const QByteArray element = "<e a=\"1\" b=\"2\" c=\"3\" d=\"4\" f=\"5\" g=\"6\"/>";
    refuse(state, "<r>" + element.repeated(OutsideXml::MaxBytes / element.size() - 1) + "</r>");
}
BENCHMARK(refuseWideAttributes)->Unit(benchmark::kMillisecond);

// The most a text within the bounds holds: nodes up to the bound and long texts up to the
// size bound.
void readLargestWithinBounds(benchmark::State& state)
{
    const qsizetype elements = OutsideXml::MaxNodes / 4;
    const QByteArray text(OutsideXml::MaxBytes / elements - 32, 'x');
    const QByteArray xml =
        "<r>" + ("<e a=\"1\" b=\"2\">" + text + "</e>").repeated(elements - 1) + "</r>";
    for (auto _ : state) {
        QDomDocument doc;
        QString error;
        if (!ParseXmlBytes(xml, doc, error))
            state.SkipWithError(error.toStdString().c_str());
    }
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_mb"] = double(usage.ru_maxrss) / 1024;
}
BENCHMARK(readLargestWithinBounds)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
