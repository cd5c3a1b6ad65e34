// Our resize beside every library's mode a user could pick instead, on bench/run's cases, all in
// one run with their repetitions shuffled together; prints one table of medians in ms.
//   resize_libraries [benchmark flags]   (default: 5 repetitions, shuffled; flags given win)
// Ours runs once for every instruction set built that the processor runs (ORVALEN_TARGET leaves
// one). The libraries build what they keep (a context, a filter, a graph) once, outside the
// timed loop; ours builds its weights anew every other call, as in the saver's redraws.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <libyuv/cpu_id.h>
#include <libyuv/scale_argb.h>
#include <pixman.h>
#include <zimg.h>

extern "C" {
#include <libavutil/cpu.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "layers/resize.hpp"
#include "layers/resize_kernels.hpp"
#include "resize_cases.hpp"

namespace {

using bench::Case;

// The instruction sets the libraries may use: all they find, unless ORVALEN_TARGET holds ours to
// AVX2 or to SSE4 (SSSE3), as on a processor that has no more; then the libraries are held there
// too.
struct LibraryTarget {
    const char* name = "all the processor has";
    int libyuv_flags = -1;  // as libyuv::MaskCpuFlags takes them
    zimg_cpu_type_e zimg = ZIMG_CPU_AUTO_64B;
    int swscale_left_out = 0;  // av_cpu flags
};

LibraryTarget library_target(const std::string& ours) {
    constexpr int LIBYUV_AVX512 = libyuv::kCpuHasAVX512BW | libyuv::kCpuHasAVX512VL |
                                  libyuv::kCpuHasAVX512VNNI | libyuv::kCpuHasAVX512VBMI |
                                  libyuv::kCpuHasAVX512VBMI2 | libyuv::kCpuHasAVX512VBITALG;
    constexpr int LIBYUV_AVX =
        libyuv::kCpuHasAVX | libyuv::kCpuHasAVX2 | libyuv::kCpuHasFMA3 | libyuv::kCpuHasF16C;
    constexpr int AV_AVX512 = AV_CPU_FLAG_AVX512 | AV_CPU_FLAG_AVX512ICL;
    constexpr int AV_AVX = AV_CPU_FLAG_AVX | AV_CPU_FLAG_AVX2 | AV_CPU_FLAG_FMA3 |
                           AV_CPU_FLAG_FMA4 | AV_CPU_FLAG_AVXSLOW;
    if (ours == "AVX2") {
        return {"AVX2, no AVX-512", ~LIBYUV_AVX512, ZIMG_CPU_X86_AVX2, AV_AVX512};
    }
    if (ours == "SSE4" || ours == "SSSE3") {
        return {"SSE4, no AVX", ~(LIBYUV_AVX512 | LIBYUV_AVX), ZIMG_CPU_X86_SSE41,
                AV_AVX512 | AV_AVX};
    }
    return {};
}

LibraryTarget libraries;

using orvalen::PixelRect;
using orvalen::SurfacePtr;

// The source and screen of one case, and where the crop begins.
struct Images {
    explicit Images(const Case& c)
        : source(bench::plate_of(c)), screen(bench::surface(c.w, c.h)), crop(bench::crop_of(c)) {}
    std::uint8_t* crop_pixels() const {
        return static_cast<std::uint8_t*>(source->pixels) +
               static_cast<std::ptrdiff_t>(crop.y) * source->pitch + crop.x * 4;
    }
    std::uint8_t* screen_pixels() const { return static_cast<std::uint8_t*>(screen->pixels); }
    SurfacePtr source;
    SurfacePtr screen;
    PixelRect crop;
};

void ours(benchmark::State& state, Case c, const orvalen::resize_detail::Kernels* kernels) {
    Images images(c);
    orvalen::Resizer resizer(*kernels);
    bool smaller = false;
    for (auto _ : state) {
        PixelRect crop = images.crop;
        crop.w -= smaller;
        crop.h -= smaller;
        smaller = !smaller;
        resizer.resize(orvalen::view_of(images.source.get()), crop,
                       orvalen::view_of(images.screen.get()));
        benchmark::ClobberMemory();
    }
}

void libyuv_scale(benchmark::State& state, Case c, libyuv::FilterMode filter) {
    Images images(c);
    for (auto _ : state) {
        if (libyuv::ARGBScale(images.crop_pixels(), images.source->pitch, c.cw, c.ch,
                              images.screen_pixels(), images.screen->pitch, c.w, c.h,
                              filter) != 0) {
            state.SkipWithError("ARGBScale refused the sizes");
            break;
        }
        benchmark::ClobberMemory();
    }
}

struct PixmanImageDeleter {
    void operator()(pixman_image_t* image) const { pixman_image_unref(image); }
};
using PixmanImage = std::unique_ptr<pixman_image_t, PixmanImageDeleter>;

PixmanImage pixman_image(int w, int h, std::uint8_t* pixels, int pitch) {
    return PixmanImage(pixman_image_create_bits(PIXMAN_x8r8g8b8, w, h,
                                                reinterpret_cast<std::uint32_t*>(pixels), pitch));
}

// pixman's composite through a scaling transform, the edges padded. Its separable convolution
// runs the filter ours does: when shrinking, a triangle widened by the scale (a linear kernel
// sampled at each output, the source taken as points), else bilinear.
void pixman_scale(benchmark::State& state, Case c, bool separable) {
    Images images(c);
    PixmanImage source = pixman_image(c.cw, c.ch, images.crop_pixels(), images.source->pitch);
    PixmanImage screen = pixman_image(c.w, c.h, images.screen_pixels(), images.screen->pitch);
    const pixman_fixed_t scale_x = pixman_double_to_fixed(static_cast<double>(c.cw) / c.w);
    const pixman_fixed_t scale_y = pixman_double_to_fixed(static_cast<double>(c.ch) / c.h);
    pixman_transform transform;
    pixman_transform_init_scale(&transform, scale_x, scale_y);
    pixman_image_set_transform(source.get(), &transform);
    pixman_image_set_repeat(source.get(), PIXMAN_REPEAT_PAD);
    if (separable) {
        const bool shrink = c.w < c.cw;
        constexpr int SUBSAMPLE_BITS = 4;
        int count = 0;
        pixman_fixed_t* parameters = pixman_filter_create_separable_convolution(
            &count, scale_x, scale_y, shrink ? PIXMAN_KERNEL_IMPULSE : PIXMAN_KERNEL_LINEAR,
            shrink ? PIXMAN_KERNEL_IMPULSE : PIXMAN_KERNEL_LINEAR,
            shrink ? PIXMAN_KERNEL_LINEAR : PIXMAN_KERNEL_IMPULSE,
            shrink ? PIXMAN_KERNEL_LINEAR : PIXMAN_KERNEL_IMPULSE, SUBSAMPLE_BITS, SUBSAMPLE_BITS);
        pixman_image_set_filter(source.get(), PIXMAN_FILTER_SEPARABLE_CONVOLUTION, parameters,
                                count);
        std::free(parameters);
    } else {
        pixman_image_set_filter(source.get(), PIXMAN_FILTER_BILINEAR, nullptr, 0);
    }
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, source.get(), nullptr, screen.get(), 0, 0, 0, 0, 0,
                                 0, c.w, c.h);
        benchmark::ClobberMemory();
    }
}

// Three planes of bytes on the 64-byte lines zimg's widest kernels ask for.
struct Planes {
    Planes(int w, int h) : stride((w + 63) / 64 * 64), bytes(static_cast<std::size_t>(stride) * h) {
        for (auto& plane : plane) {
            plane.reset(static_cast<std::uint8_t*>(std::aligned_alloc(64, bytes)));
        }
    }
    struct Free {
        void operator()(void* at) const { std::free(at); }
    };
    int stride;
    std::size_t bytes;
    std::unique_ptr<std::uint8_t, Free> plane[3];
};

zimg_image_format zimg_format(int w, int h) {
    zimg_image_format format;
    zimg_image_format_default(&format, ZIMG_API_VERSION);
    format.width = w;
    format.height = h;
    format.pixel_type = ZIMG_PIXEL_BYTE;
    format.color_family = ZIMG_COLOR_RGB;
    format.matrix_coefficients = ZIMG_MATRIX_RGB;
    format.pixel_range = ZIMG_RANGE_FULL;
    format.depth = 8;
    return format;
}

// zimg's bilinear filter, widened by the scale when shrinking as ours is. zimg takes no packed
// pixels: the plate is split into planes of red, green and blue before the timing, and only
// zimg's resize of the three planes is timed.
void zimg_scale(benchmark::State& state, Case c) {
    Images images(c);
    const int pw = images.source->w;
    const int ph = images.source->h;
    Planes source(pw, ph);
    Planes screen(c.w, c.h);
    for (int y = 0; y < ph; ++y) {
        const auto* row = static_cast<const std::uint8_t*>(images.source->pixels) +
                          static_cast<std::ptrdiff_t>(y) * images.source->pitch;
        for (int x = 0; x < pw; ++x) {
            for (int p = 0; p < 3; ++p) {
                // RGB888 is B, G, R, X in memory.
                source.plane[p].get()[static_cast<std::ptrdiff_t>(y) * source.stride + x] =
                    row[x * 4 + 2 - p];
            }
        }
    }
    zimg_image_format from = zimg_format(pw, ph);
    from.active_region.left = images.crop.x;
    from.active_region.top = images.crop.y;
    from.active_region.width = c.cw;
    from.active_region.height = c.ch;
    const zimg_image_format to = zimg_format(c.w, c.h);
    zimg_graph_builder_params params;
    zimg_graph_builder_params_default(&params, ZIMG_API_VERSION);
    params.resample_filter = ZIMG_RESIZE_BILINEAR;
    params.cpu_type = libraries.zimg;
    zimg_filter_graph* graph = zimg_filter_graph_build(&from, &to, &params);
    std::size_t temporary_bytes = 0;
    if (graph == nullptr || zimg_filter_graph_get_tmp_size(graph, &temporary_bytes) != 0) {
        char message[256];
        zimg_get_last_error(message, sizeof message);
        state.SkipWithError(message);
        zimg_filter_graph_free(graph);
        return;
    }
    std::unique_ptr<void, Planes::Free> temporary(std::aligned_alloc(64, temporary_bytes + 64));
    zimg_image_buffer_const in{};
    in.version = ZIMG_API_VERSION;
    zimg_image_buffer out{};
    out.version = ZIMG_API_VERSION;
    for (int p = 0; p < 3; ++p) {
        in.plane[p] = {source.plane[p].get(), source.stride, ZIMG_BUFFER_MAX};
        out.plane[p] = {screen.plane[p].get(), screen.stride, ZIMG_BUFFER_MAX};
    }
    for (auto _ : state) {
        if (zimg_filter_graph_process(graph, &in, &out, temporary.get(), nullptr, nullptr, nullptr,
                                      nullptr) != 0) {
            state.SkipWithError("zimg refused to process");
            break;
        }
        benchmark::ClobberMemory();
    }
    zimg_filter_graph_free(graph);
}

// swscale's bilinear filter (widened when shrinking) on the packed pixels as they are.
void swscale_scale(benchmark::State& state, Case c) {
    Images images(c);
    SwsContext* context = sws_getContext(c.cw, c.ch, AV_PIX_FMT_BGR0, c.w, c.h, AV_PIX_FMT_BGR0,
                                         SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (context == nullptr) {
        state.SkipWithError("swscale refused the sizes");
        return;
    }
    const std::uint8_t* const from[] = {images.crop_pixels()};
    const int from_pitch[] = {images.source->pitch};
    std::uint8_t* const to[] = {images.screen_pixels()};
    const int to_pitch[] = {images.screen->pitch};
    for (auto _ : state) {
        sws_scale(context, from, from_pitch, 0, c.ch, to, to_pitch);
        benchmark::ClobberMemory();
    }
    sws_freeContext(context);
}

// Registers every column's cases; returns the columns in the order the table shows them.
std::vector<std::string> register_all(
    const std::vector<const orvalen::resize_detail::Kernels*>& kernels) {
    std::vector<std::string> columns;
    const auto add = [&](const std::string& column, const Case& c, auto run, auto... args) {
        if (std::find(columns.begin(), columns.end(), column) == columns.end()) {
            columns.push_back(column);
        }
        benchmark::RegisterBenchmark(("resize/" + column + "/" + bench::case_name(c)).c_str(), run,
                                     c, args...)
            ->Unit(benchmark::kMillisecond);
    };
    for (const Case& c : bench::CASES) {
        for (const auto* kernel : kernels) {
            add("ours " + std::string(orvalen::kernels_name(*kernel)), c, ours, kernel);
        }
        add("libyuv box", c, libyuv_scale, libyuv::kFilterBox);
        add("libyuv bilinear", c, libyuv_scale, libyuv::kFilterBilinear);
        add("pixman bilinear", c, pixman_scale, false);
        add("pixman separable", c, pixman_scale, true);
        add("zimg bilinear", c, zimg_scale);
        add("swscale bilinear", c, swscale_scale);
    }
    return columns;
}

// Keeps the medians and prints them as one table at the end.
// Why a run failed, if it did: Google Benchmark 1.7 (Debian 12) says so in error_occurred, 1.8
// and later (Debian 13) in skipped.
template <typename Run>
std::optional<std::string> failure_of(const Run& run) {
    if constexpr (requires { run.error_occurred; }) {
        if (run.error_occurred) {
            return run.error_message;
        }
    } else if (run.skipped) {
        return run.skip_message;
    }
    return std::nullopt;
}

class TableReporter : public benchmark::BenchmarkReporter {
  public:
    explicit TableReporter(std::vector<std::string> columns) : columns_(std::move(columns)) {}
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const std::string name = run.run_name.function_name;
            const auto mode = name.find('/') + 1;
            const auto slash = name.find('/', mode);
            const std::string column = name.substr(mode, slash - mode);
            const std::string row = name.substr(slash + 1);
            if (const auto failure = failure_of(run)) {
                failed_[column + " " + row] = *failure;
                continue;
            }
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") {
                continue;
            }
            // Without repetitions there is one run, and it is the median.
            median_[row][column] = run.GetAdjustedRealTime();
        }
    }
    void Finalize() override {
        std::printf("%-24s", "resize (ms, median)");
        for (const std::string& column : columns_) {
            std::printf("%*s", width(column), column.c_str());
        }
        std::printf("\n");
        for (const Case& c : bench::CASES) {
            const std::string row = bench::case_name(c);
            std::printf("%-24s", row.c_str());
            for (const std::string& column : columns_) {
                std::printf("%*.2f", width(column), time(row, column));
            }
            std::printf("\n");
        }
        // Each of our columns beside libyuv's box filter, and beside the fastest library's.
        std::printf("\n%-24s", "ours / libyuv box, fastest");
        for (const std::string& column : columns_) {
            if (ours(column)) {
                std::printf("%*s", width(column) + 6, column.c_str());
            }
        }
        std::printf("\n");
        for (const Case& c : bench::CASES) {
            const std::string row = bench::case_name(c);
            double fastest = 0;
            for (const std::string& column : columns_) {
                const double library = time(row, column);
                if (!ours(column) && library == library && (fastest == 0 || library < fastest)) {
                    fastest = library;
                }
            }
            std::printf("%-24s", row.c_str());
            for (const std::string& column : columns_) {
                if (ours(column)) {
                    const double mine = time(row, column);
                    std::printf("%*.2f%6.2f", width(column), mine / time(row, "libyuv box"),
                                mine / fastest);
                }
            }
            std::printf("\n");
        }
        for (const auto& [what, message] : failed_) {
            std::printf("%s: %s\n", what.c_str(), message.c_str());
        }
    }

  private:
    static bool ours(const std::string& column) { return column.rfind("ours", 0) == 0; }
    // The median, or NaN where the run is missing.
    double time(const std::string& row, const std::string& column) {
        const auto found = median_[row].find(column);
        return found == median_[row].end() ? std::nan("") : found->second;
    }
    static int width(const std::string& column) {
        return std::max<int>(9, static_cast<int>(column.size()) + 2);
    }
    std::map<std::string, std::map<std::string, double>> median_;
    std::vector<std::string> columns_;
    std::map<std::string, std::string> failed_;
};

}  // namespace

int main(int argc, char** argv) {
    if (!bench::take_chosen_target()) {
        return 2;
    }
    std::vector<const orvalen::resize_detail::Kernels*> kernels;
    if (std::getenv("ORVALEN_TARGET") != nullptr && *std::getenv("ORVALEN_TARGET") != 0) {
        kernels.push_back(&orvalen::vector_kernels());
        libraries = library_target(std::getenv("ORVALEN_TARGET"));
        libyuv::MaskCpuFlags(libraries.libyuv_flags);
        av_force_cpu_flags(av_get_cpu_flags() & ~libraries.swscale_left_out);
    } else {
        for (const auto* kernel : orvalen::every_vector_kernels()) {
            // Highway's fallback runs the plain loops, which bench/run times.
            if (std::strcmp(orvalen::kernels_name(*kernel), "SCALAR") != 0 &&
                std::strcmp(orvalen::kernels_name(*kernel), "EMU128") != 0) {
                kernels.push_back(kernel);
            }
        }
    }
    TableReporter table(register_all(kernels));
    // The defaults go first, so that the same flags given after them win.
    std::vector<char*> args{argv[0]};
    std::string defaults[] = {"--benchmark_repetitions=5",
                              "--benchmark_enable_random_interleaving=true"};
    for (std::string& flag : defaults) {
        args.push_back(flag.data());
    }
    args.insert(args.end(), argv + 1, argv + argc);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) {
        return 2;
    }
    std::printf("resize: ours on %s, beside each library on %s\n",
                kernels.size() == 1 ? orvalen::kernels_name(*kernels[0])
                                    : "each instruction set built that runs here",
                libraries.name);
    benchmark::RunSpecifiedBenchmarks(&table);
    benchmark::Shutdown();
    return 0;
}
