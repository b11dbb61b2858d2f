// Convex clipping speed: areaClip on a comb-shaped sector (a long base with a row of teeth, each
// notch between them two reflex corners) of about 3,000, 6,000 and 12,000 corners. See
// bench/README.md for the figures.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "convert/clip.h"
#include "support/log.h"

namespace {

// The comb: a base 20 deep under `teeth` teeth 10 wide and 40 long, 4 corners per tooth.
Area comb(int teeth) {
    std::vector<Vertex> v;
    auto add = [&](double x, double y) { v.push_back(Vertex{{x, y}, Surface{}}); };
    add(0, 0);
    add(teeth * 20.0 - 10, 0);
    for (int t = teeth - 1; t >= 0; --t) {
        const double x = t * 20.0;
        add(x + 10, 60);
        add(x, 60);
        if (t > 0) {
            add(x, 20);
            add(x - 10, 20);
        }
    }
    Area area;
    area.sector = 0;
    addShape(area, std::move(v));
    return area;
}

void BM_AreaClipComb(benchmark::State& state) {
    const Area shape = comb(int(state.range(0)) / 4);
    std::string quiet;
    gLog.capture = &quiet;  // the clipper's trace stays out of the figures
    for (auto _ : state) {
        state.PauseTiming();
        Area area = shape;
        quiet.clear();
        state.ResumeTiming();
        benchmark::DoNotOptimize(areaClip(area));
        benchmark::DoNotOptimize(area.shapes.data());
    }
    gLog.capture = nullptr;
}
BENCHMARK(BM_AreaClipComb)->Arg(3000)->Arg(6000)->Arg(12000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
