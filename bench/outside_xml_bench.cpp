// The bounded reader of outside XML: reading grows linearly with the number of elements, and
// the reproductions of deep, wide and growing files (a menu nested 100,000 deep, plainly or in
// prefixed names, a flat one of 2,000,000 elements, one of 8 MB in attributes, an element of
// 99,000 attributes, a 4,000-character entity referred to 200,000 times, a parameter entity
// referred to as often inside its DOCTYPE) are refused in milliseconds, not minutes;
// peak_rss_mb of the largest text read within the bounds (run alone with --benchmark_filter)
// stays near 150 MB, and a text of elements as wide as the bounds allow reads in about the time
// of that largest text (a second here), not in the square of its width.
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

void refuseWideElement(benchmark::State& state)
{
    QByteArray element = "<r";
    for (int i = 0; i < 99000; ++i)
        element += " a" + QByteArray::number(i) + "=\"\"";
    refuse(state, element + "/>");
}
BENCHMARK(refuseWideElement)->Unit(benchmark::kMillisecond);

void refuseEntityMenu(benchmark::State& state)
{
    refuse(state, "<!DOCTYPE MENUCONFIG [<!ENTITY e \"" + QByteArray(4000, 'x') +
                      "\">]><MENUCONFIG>" + QByteArray("&e;").repeated(200000) + "</MENUCONFIG>");
}
BENCHMARK(refuseEntityMenu)->Unit(benchmark::kMillisecond);

// The reader expands these before it reports the DOCTYPE at all: a minute and 1.6 GB.
void refuseParameterEntities(benchmark::State& state)
{
    refuse(state, "<!DOCTYPE r [<!ENTITY % p \"<!ENTITY a '" + QByteArray(4000, 'x') + "'>\">" +
                      QByteArray("%p;").repeated(200000) + "]><r/>");
}
BENCHMARK(refuseParameterEntities)->Unit(benchmark::kMillisecond);

// As many elements as the node bound allows, each as wide as the attribute bound.
void readWidestWithinBounds(benchmark::State& state)
{
    QByteArray element = "<e";
    for (int i = 0; i < OutsideXml::MaxAttributes; ++i)
        element += " a" + QByteArray::number(i) + "=\"\"";
    element += "/>";
    const QByteArray xml =
        "<r>" + element.repeated(OutsideXml::MaxNodes / (OutsideXml::MaxAttributes + 1) - 1) +
        "</r>";
    for (auto _ : state) {
        QDomDocument doc;
        QString error;
        if (!ParseXmlBytes(xml, doc, error))
            state.SkipWithError(error.toStdString().c_str());
    }
}
BENCHMARK(readWidestWithinBounds)->Unit(benchmark::kMillisecond);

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
