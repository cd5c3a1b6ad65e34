// Figures for the frame's work: the resize beside the memory floor, libyuv's ARGBScale and SDL's
// bilinear stretch, and whole scene steps over a minute of simulated time.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <libyuv/scale_argb.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "layers/resize.hpp"
#include "layers/resize_kernels.hpp"
#include "resize_cases.hpp"
#include "shell/scene.hpp"

namespace {

using bench::Case;
using bench::case_name;
using bench::crop_of;
using bench::FORMAT;
using bench::plate;
using bench::plate_of;
using bench::surface;
using orvalen::PixelRect;
using orvalen::SurfacePtr;

// One body times both kernel tables: register_all passes vector_kernels for resize/ours and
// plain_kernels for resize/plain. Source, screen and Resizer are built before the loop, so their
// setup stays out of the figures. Only the pointer to the table is kept at registration, so the
// table must outlive the run.
void resize_ours(benchmark::State& state, Case c, const orvalen::resize_detail::Kernels* kernel) {
    SurfacePtr source = plate_of(c);
    SurfacePtr screen = surface(c.w, c.h);
    orvalen::Resizer resizer(*kernel);
    // Every other call a pixel smaller each way: in the saver the crop's size changes at most
    // redraws, so each call builds its weights anew, as there.
    bool smaller = false;
    for (auto _ : state) {
        PixelRect crop = crop_of(c);
        // The bool subtracts as 0 or 1: a crop 100 wide goes 100, 99, 100, 99. It only ever
        // shrinks, so it never reaches past the crop that crop_of gave.
        crop.w -= smaller;
        crop.h -= smaller;
        smaller = !smaller;
        resizer.resize(orvalen::view_of(source.get()), crop, orvalen::view_of(screen.get()));
        // Nothing here reads the screen back. Letting the pointer escape, then clobbering memory,
        // makes the compiler treat the pixels as used and keep the writes.
        benchmark::DoNotOptimize(screen->pixels);
        benchmark::ClobberMemory();
    }
}

// One read of the crop and one write of the screen: no resize can take less.
void memory_floor(benchmark::State& state, Case c) {
    SurfacePtr source = plate_of(c);
    SurfacePtr screen = surface(c.w, c.h);
    const PixelRect crop = crop_of(c);
    for (auto _ : state) {
        std::uint64_t sum = 0;
        for (int y = 0; y < crop.h; ++y) {
            const auto* row = static_cast<const std::uint8_t*>(source->pixels) +
                              static_cast<std::ptrdiff_t>(crop.y + y) * source->pitch + crop.x * 4;
            // Eight bytes a step is two pixels. A crop may begin on any four-byte pixel, so memcpy
            // does the load without asking for eight-byte alignment.
            for (int x = 0; x < crop.w * 4; x += 8) {
                std::uint64_t word;
                std::memcpy(&word, row + x, 8);
                sum += word;
            }
        }
        benchmark::DoNotOptimize(sum);
        // The fill byte comes from the sum, so the writes depend on the reads and neither pass can
        // be dropped. Each row writes its c.w * 4 bytes of pixels and leaves any padding up to the
        // pitch alone.
        for (int y = 0; y < c.h; ++y) {
            std::memset(static_cast<std::uint8_t*>(screen->pixels) +
                            static_cast<std::ptrdiff_t>(y) * screen->pitch,
                        static_cast<int>(sum & 0x7f), static_cast<std::size_t>(c.w) * 4);
        }
        benchmark::ClobberMemory();
    }
}

void sdl_linear(benchmark::State& state, Case c) {
    SurfacePtr source = plate_of(c);
    SurfacePtr screen = surface(c.w, c.h);
    // SDL takes the whole source with the crop as a rectangle, where ARGBScale gets a pointer to
    // the crop's first pixel; the null target rectangle means the whole screen.
    SDL_Rect from{bench::CROP_X, bench::CROP_Y, c.cw, c.ch};
    for (auto _ : state) {
        if (SDL_SoftStretchLinear(source.get(), &from, screen.get(), nullptr) != 0) {
            // SkipWithError only marks the run as failed; the break is what leaves the loop.
            state.SkipWithError(SDL_GetError());
            break;
        }
        benchmark::ClobberMemory();
    }
}

// libyuv's ARGBScale on the same crop: its box filter when shrinking, bilinear when enlarging.
void libyuv_scale(benchmark::State& state, Case c) {
    SurfacePtr source = plate_of(c);
    SurfacePtr screen = surface(c.w, c.h);
    const PixelRect crop = crop_of(c);
    const auto* from = static_cast<const std::uint8_t*>(source->pixels) +
                       static_cast<std::ptrdiff_t>(crop.y) * source->pitch + crop.x * 4;
    // The width alone decides: a crop 1920 wide onto a screen of 1280 takes the box filter, while
    // equal widths count as enlarging and take bilinear.
    const libyuv::FilterMode filter = c.w < c.cw ? libyuv::kFilterBox : libyuv::kFilterBilinear;
    for (auto _ : state) {
        if (libyuv::ARGBScale(from, source->pitch, crop.w, crop.h,
                              static_cast<std::uint8_t*>(screen->pixels), screen->pitch, c.w, c.h,
                              filter) != 0) {
            state.SkipWithError("ARGBScale refused the sizes");
            break;
        }
        benchmark::ClobberMemory();
    }
}

constexpr int SCENE_FRAMES = 1800;  // 60 simulated seconds

// Every frame of a simulated minute, as capture draws them; reports milliseconds per frame.
void scene_minute_of(benchmark::State& state, SurfacePtr img, int w, int h) {
    // The plate is handed over and the scene built before the clock starts, so frame_ms holds only
    // the steps.
    orvalen::Scene scene(orvalen::share_plate(std::move(img), {{w, h}}), w, h);
    SurfacePtr screen = surface(w, h);
    double total_ms = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < SCENE_FRAMES; ++i) {
            // Time is worked out from the frame number, not summed, so rounding does not pile up;
            // the last frame, 1799, falls at about 59.97 s.
            scene.step(screen.get(), i * (1.0 / 30));
        }
        benchmark::ClobberMemory();
        total_ms +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
    }
    // The library's own figure is for a whole minute, hence this counter: 9000 ms over one
    // iteration gives 9000 / 1800 = 5 ms a frame.
    state.counters["frame_ms"] =
        total_ms / (static_cast<double>(state.iterations()) * SCENE_FRAMES);
}

void scene_minute(benchmark::State& state, int pw, int ph, int w, int h) {
    scene_minute_of(state, plate(pw, ph), w, h);
}

// The plate that ships, as the program draws it.
void scene_minute_shipped(benchmark::State& state, int w, int h) {
    scene_minute_of(state, orvalen::load_plate(ORVALEN_SHIPPED_PLATE, FORMAT), w, h);
}

// Names run kind/variant/case, so --benchmark_filter can pick out one resizer or one size. The
// library copies each name, so the temporary strings may die here.
void register_all() {
    for (const Case& c : bench::CASES) {
        const std::string name = case_name(c);
        benchmark::RegisterBenchmark(("resize/ours/" + name).c_str(), resize_ours, c,
                                     &orvalen::vector_kernels())
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("resize/plain/" + name).c_str(), resize_ours, c,
                                     &orvalen::plain_kernels())
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("resize/floor/" + name).c_str(), memory_floor, c)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("resize/libyuv/" + name).c_str(), libyuv_scale, c)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("resize/sdl_linear/" + name).c_str(), sdl_linear, c)
            ->Unit(benchmark::kMillisecond);
    }
    for (auto [pw, ph] : {std::pair{2048, 1152}, {3840, 2160}}) {
        for (auto [w, h] : {std::pair{1280, 720}, {1920, 1080}, {3840, 2160}}) {
            const std::string name = "scene/plate:" + std::to_string(pw) + "x" +
                                     std::to_string(ph) + "/screen:" + std::to_string(w) + "x" +
                                     std::to_string(h);
            // One iteration is already 1800 frames; without the limit the library would choose the
            // count itself and might repeat the minute.
            benchmark::RegisterBenchmark(name.c_str(), scene_minute, pw, ph, w, h)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1);
        }
    }
    for (auto [w, h] : {std::pair{1280, 720}, {1920, 1080}}) {
        const std::string name =
            "scene/plate:shipped/screen:" + std::to_string(w) + "x" + std::to_string(h);
        benchmark::RegisterBenchmark(name.c_str(), scene_minute_shipped, w, h)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
}

}  // namespace

// The target is settled first, since both the context line and register_all ask for
// vector_kernels. Registration has to come before RunSpecifiedBenchmarks, which runs only what is
// registered by then.
int main(int argc, char** argv) {
    if (!bench::take_chosen_target()) {
        return 2;
    }
    benchmark::AddCustomContext("resize_target", orvalen::kernels_name(orvalen::vector_kernels()));
    register_all();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
