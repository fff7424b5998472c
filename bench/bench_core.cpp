// Costs of the per-tick work of the sampler core.
#include "core/MagnifierFrame.h"
#include "core/NoiseRandom.h"
#include "core/TickReadout.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

void BM_SampleTick(benchmark::State& state) {
    TPoint pointer{1234, -567};
    for (auto _ : state) {
        TickReadout r = SampleTick(pointer, true, 0x00A0B0C0u, "100", "-25");
        benchmark::DoNotOptimize(r);
        pointer.X = (pointer.X + 1) & 0x7FF;
    }
}
BENCHMARK(BM_SampleTick);

void BM_ComposeEnlarged(benchmark::State& state) {
    TBitmap screen(1920, 1080);
    MagnifierFrame frame;
    TPoint pointer{960, 540};
    for (auto _ : state) {
        ComposeEnlarged(frame, screen.Canvas().Handle(), pointer);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ComposeEnlarged);

void BM_ComposeNoise(benchmark::State& state) {
    MagnifierFrame frame;
    for (auto _ : state) {
        ComposeNoise(frame);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ComposeNoise);

// The draws of one noise frame alone, without a pixel set: what of
// BM_ComposeNoise is the random source's.
void BM_NoiseDraws(benchmark::State& state) {
    std::uint8_t draws[FrameWidth * FrameHeight];
    std::uint64_t seed = ClockSeed();
    for (auto _ : state) {
        NoiseRandom(seed++).Below100(draws, sizeof draws);
        benchmark::DoNotOptimize(draws);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_NoiseDraws);

// Every pixel of a frame set to one colour, column by column as the noise view
// sets them: what BM_ComposeNoise would cost if its draws were free. The gap to
// BM_ComposeEnlarged, which writes whole rows at a time, is the price of setting
// pixels one at a time down columns.
void BM_ColumnSetPixels(benchmark::State& state) {
    MagnifierFrame frame;
    HDC dc = frame.Canvas().Handle();
    for (auto _ : state) {
        for (int x = 0; x < FrameWidth; ++x)
            for (int y = 0; y < FrameHeight; ++y)
                SetPixel(dc, x, y, clWhite);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ColumnSetPixels);

// A whole frame's life as a tick sees it: created, drawn, released.
void BM_FrameLifetime(benchmark::State& state) {
    TBitmap screen(1920, 1080);
    for (auto _ : state) {
        MagnifierFrame frame;
        ComposeEnlarged(frame, screen.Canvas().Handle(), {960, 540});
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FrameLifetime);

// A noise tick as the handler runs it: a frame made, filled with noise, shown and
// let go.
void BM_NoiseTick(benchmark::State& state) {
    TPicture picture;
    for (auto _ : state) {
        MagnifierFrame frame;
        ComposeNoise(frame);
        picture.Assign(frame);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_NoiseTick);

} // namespace

BENCHMARK_MAIN();
