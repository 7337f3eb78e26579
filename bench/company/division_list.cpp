// Opening the new-company guide's drop-down of administrative divisions: an installation's list
// has some 3,400 lines (provinces, cities, counties). The guide is built as the portal builds it
// and shown, and the time runs from the opening of the drop-down until it has painted.
// Offscreen unless QT_QPA_PLATFORM says otherwise.
//   guide_division_bench [--benchmark_repetitions=5 ...]
// Machine instructions of the opening alone, repeatable where times are not:
//   valgrind --tool=callgrind --toggle-collect='*openDivisionList*'
//     build/bench/guide_division_bench --benchmark_filter=/3400 --benchmark_min_time=0
// (one command).
// Goal: opening costs the same whatever the number of lines (a drop-down paints the rows it
// shows); bench/run_table.py shows the 3,400 lines' time over the 400 lines' (goal at most 1.5×:
// 7.5× before, 1.1× after). Medians of 5 on 8 cores at a load of 10, offscreen / on Xvfb, and
// instructions:
//   before (the style's menu-like drop-down measures and places every line at each opening):
//     400 lines    4.5 ms / 17.7 ms,  32.1 M instructions
//     3,400 lines 33.3 ms / 28.5 ms, 135.9 M instructions
//   after (a scrolled list of its rows, each line sized as the first):
//     400 lines    1.4 ms /  7.6 ms,  14.0 M instructions
//     3,400 lines  1.6 ms /  7.8 ms,  14.1 M instructions
#include "KVEditionInstallation.h"

#include "company/f_GuidePageCompany.h"
#include "company/f_GuideSettings.h"
#include "company/f_NewCompanyGuide.h"
#include "core/Gbk.h"
#include "desktop/KVWindowsFonts.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QTest>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// The division file's form: a first line that asks for a choice, then "code name" lines of
// provinces, each followed by its cities and each city by its counties.
QByteArray divisionFile(int lines)
{
    static const QString syllables = QStringLiteral("安宁平和东西南北新丰永昌兴华长乐嘉定清河阳山");
    const auto name = [](int seed, int length) {
        QString text;
        for (int i = 0; i < length; ++i, seed /= 7)
            text += syllables.at((seed + i * 5) % syllables.size());
        return text;
    };
    QStringList file{QStringLiteral("－请选择行政区划－")};
    for (int province = 11; file.size() < lines; ++province) {
        file << QStringLiteral("%1 %2省").arg(province * 10000).arg(name(province, 2));
        for (int city = 1; city <= 10 && file.size() < lines; ++city) {
            const int cityCode = province * 10000 + city * 100;
            file << QStringLiteral("%1 %2市").arg(cityCode).arg(name(cityCode, 2));
            for (int county = 1; county <= 10 && file.size() < lines; ++county)
                file << QStringLiteral("%1 %2%3")
                            .arg(cityCode + county)
                            .arg(name(cityCode + county, 2 + county % 2),
                                 county % 3 ? QStringLiteral("县") : QStringLiteral("区"));
        }
    }
    return Gbk::encode(file.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

// Kept out of line: the callgrind command above counts this function alone.
[[gnu::noinline]] void openDivisionList(QComboBox* list)
{
    list->showPopup();
    QApplication::processEvents();
}

void firstOpen(benchmark::State& state)
{
    KVTest::EditionInstallation install(QStringLiteral("10"));
    const int lines = int(state.range(0));
    if (!KVTest::writeFile(install.file(QStringLiteral("AppComs/Dmzd/CantonCode.dat")),
                           divisionFile(lines))) {
        state.SkipWithError("the division file was not written");
        return;
    }
    TConrtolParams params = ReadGuideParams(QStringLiteral("guideType=0;"));
    params.DisplayXzqh = true;
    for (auto _ : state) {
        state.PauseTiming();
        auto guide = std::make_unique<Tfrm_UnitMain>(params);
        guide->BuildPages();
        auto* page = qobject_cast<Tframe_CompInfo*>(guide->CurrentPage());
        guide->show();
        if (!page || !QTest::qWaitForWindowExposed(guide.get()) ||
            page->cbbCantonCode->count() != lines) {
            state.SkipWithError("the guide did not show its division list");
            return;
        }
        state.ResumeTiming();
        openDivisionList(page->cbbCantonCode);
        state.PauseTiming();
        if (!page->cbbCantonCode->view()->isVisible())
            state.SkipWithError("the drop-down did not open");
        page->cbbCantonCode->hidePopup();
        guide.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
// About as long as the list the suite ships (368 lines), and an installation's full list.
BENCHMARK(firstOpen)->Arg(400)->Arg(3400)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    KVTest::PrivateRuntimeFolder runtime;
    KVTest::PrivateHome home;
    QApplication app(argc, argv);
    KVWindowsFonts::Install();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
