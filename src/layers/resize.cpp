#include "layers/resize.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "layers/resize_kernels.hpp"

namespace orvalen {

using namespace resize_detail;

bool runs_here(Kernel kernel) {
#if ORVALEN_RESIZE_X86
    __builtin_cpu_init();
    switch (kernel) {
        case Kernel::avx2:
            return __builtin_cpu_supports("avx2");
        case Kernel::avx512:
            return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") &&
                   __builtin_cpu_supports("avx512bw");
        default:
            return true;  // SSE2 is part of x86-64
    }
#else
    return kernel == Kernel::plain;
#endif
}

Kernel best_kernel() {
    for (Kernel kernel : {Kernel::avx512, Kernel::avx2, Kernel::sse2}) {
        if (runs_here(kernel)) {
            return kernel;
        }
    }
    return Kernel::plain;
}

namespace {

// The least vertical scale at which the resize goes across first: 1.6 times.
constexpr int ACROSS_FIRST_SCALE_NUMERATOR = 8;
constexpr int ACROSS_FIRST_SCALE_DENOMINATOR = 5;

// std::floor for the values here, without the library call it costs on plain x86-64.
int floor_of(double value) {
    const int truncated = static_cast<int>(value);
    return truncated > value ? truncated - 1 : truncated;
}

// The destination row whose pages are touched as a row is written: so many rows ahead.
constexpr int PAGES_AHEAD_ROWS = 8;
constexpr std::uintptr_t PAGE_BYTES = 4096;

// Touches each page of destination row y + PAGES_AHEAD_ROWS. The rows are written with streaming
// stores, and a store to a page whose address is not yet translated waits for the walk of the
// page tables (longer still in a virtual machine); touched ahead, the walks are done by then.
void touch_pages_ahead(PixelView destination, int y) {
    const int row = y + PAGES_AHEAD_ROWS;
    if (row >= destination.h) {
        return;
    }
    const auto begin = reinterpret_cast<std::uintptr_t>(destination.row(row));
    const std::uintptr_t end = begin + static_cast<std::uintptr_t>(destination.w) * 4;
    for (std::uintptr_t at = begin; at < end; at = (at & ~(PAGE_BYTES - 1)) + PAGE_BYTES) {
        __builtin_prefetch(reinterpret_cast<const void*>(at), 0, 1);
    }
}

}  // namespace

void resize_detail::build_axis(Axis& axis, double first, double length, int in, int out) {
    const double scale = length / out;
    // Enlarging interpolates between the two nearest inputs; shrinking widens the triangle so
    // that every input falls under some output.
    const double radius = std::max(scale, 1.0);
    const double inverse_radius = 1.0 / radius;

    // Output i is centred on input centre(i) and reads inputs first_tap(i) to last_tap(i).
    const auto centre = [&](int i) { return first + (i + 0.5) * scale - 0.5; };
    const auto first_tap = [&](double c) { return std::max(0, floor_of(c - radius) + 1); };
    const auto last_tap = [&](double c) { return std::min(in - 1, -floor_of(-(c + radius)) - 1); };
    axis.taps = 1;
    for (int i = 0; i < out; ++i) {
        axis.taps = std::max(axis.taps, last_tap(centre(i)) - first_tap(centre(i)) + 1);
    }
    axis.start.resize(out);
    axis.weight.resize(static_cast<std::size_t>(out) * axis.taps);

    std::vector<double> exact(axis.taps);
    for (int i = 0; i < out; ++i) {
        const double c = centre(i);
        const int first_in = first_tap(c);
        const int last_in = last_tap(c);
        // Every output reads the same number of taps; near the far edge the window slides left
        // and the extra taps get weight zero.
        const int start = std::min(first_in, in - axis.taps);
        axis.start[i] = start;
        double total = 0;
        for (int k = 0; k < axis.taps; ++k) {
            const int j = start + k;
            exact[k] = j < first_in || j > last_in ? 0.0 : 1.0 - std::abs(j - c) * inverse_radius;
            total += exact[k];
        }
        // Rounded weights, with the rounding error given to the heaviest so they sum to one.
        const double to_weight = WEIGHT_ONE / total;
        std::int16_t* weight = &axis.weight[static_cast<std::size_t>(i) * axis.taps];
        int sum = 0;
        int heaviest = 0;
        for (int k = 0; k < axis.taps; ++k) {
            // Weights are never negative, so adding a half and truncating rounds them.
            weight[k] = static_cast<std::int16_t>(exact[k] * to_weight + 0.5);
            sum += weight[k];
            if (weight[k] > weight[heaviest]) {
                heaviest = k;
            }
        }
        weight[heaviest] = static_cast<std::int16_t>(weight[heaviest] + WEIGHT_ONE - sum);
    }
}

bool Resizer::rebuild(Axis& axis, std::vector<std::uint16_t>& sixteen, AxisKey& built,
                      const AxisKey& wanted) {
    if (built == wanted) {
        return false;
    }
    built = AxisKey{};  // holds nothing until it is whole
    build_axis(axis, wanted.first, wanted.length, wanted.in, wanted.out);
    sixteen.resize(axis.weight.size());
    std::transform(axis.weight.begin(), axis.weight.end(), sixteen.begin(), weight16);
    built = wanted;
    return true;
}

// Output x's k-th weight four times (once a channel) at `at(x, k)`, in a table of `size` that is
// zero elsewhere.
template <typename At>
void Resizer::lay_out(Layout layout, std::vector<std::uint16_t>& table, std::size_t size,
                      int outputs, const At& at) {
    if (layout_ == layout) {
        return;
    }
    layout_ = Layout::none;
    table.assign(size, 0);
    for (int x = 0; x < outputs; ++x) {
        for (int k = 0; k < horizontal_.taps; ++k) {
            std::fill_n(&table[at(x, k)], 4,
                        horizontal16_[static_cast<std::size_t>(x) * horizontal_.taps + k]);
        }
    }
    layout_ = layout;
}

// For every eight outputs, each tap's weights for the eight: the AVX-512 passes across, in either
// order.
void Resizer::lay_out_by_tap(int dst_w) {
    const std::size_t lanes = avx512_taps(horizontal_);
    lay_out(Layout::by_tap, by_tap_, dst_w / 8 * lanes * 32, dst_w / 8 * 8,
            [&](int x, int k) { return (x / 8 * lanes + k) * 32 + x % 8 * 4; });
}

void Resizer::resize(ConstPixelView source, PixelRect crop, PixelView destination) {
    resize(source,
           SourceWindow{crop, 0, 0, static_cast<double>(crop.w), static_cast<double>(crop.h)},
           destination);
}

void Resizer::resize(ConstPixelView source, const SourceWindow& window, PixelView destination) {
    const PixelRect& crop = window.bounds;
    const int dst_w = destination.w;
    const int dst_h = destination.h;
    if (rebuild(horizontal_, horizontal16_, horizontal_key_, {window.x, window.w, crop.w, dst_w})) {
        layout_ = Layout::none;
        avx512_eights_ = kernel_ == Kernel::avx512 ? avx512_group(horizontal_, dst_w) : 0;
    }
    rebuild(vertical_, vertical16_, vertical_key_, {window.y, window.h, crop.h, dst_h});
    const std::uint8_t* origin = source.row(crop.y) + crop.x * 4;
    // Enlarging a lot, across first pays: the pass across is the dearer, and it then runs on
    // fewer rows by the scale. Near 1:1 the other order's shared loads weigh more.
    if (horizontal_.taps == 2 && vertical_.taps == 2 &&
        dst_h * ACROSS_FIRST_SCALE_DENOMINATOR > crop.h * ACROSS_FIRST_SCALE_NUMERATOR) {
        resize_across_first(origin, source.pitch, crop.w, destination);
        return;
    }
    const int row_bytes = crop.w * 4;
    // The pad pixels stay zero; the kernels read them only under weights of zero.
    for (std::vector<std::uint16_t>& row : rows16_) {
        row.resize(static_cast<std::size_t>(crop.w + ROW_PAD_PIXELS) * 4);
        std::fill(row.begin() + row_bytes, row.end(), 0);
    }

    const int taps = horizontal_.taps;
    const bool avx512 = avx512_eights_ != 0;
    const bool four_taps =
        !avx512 && (kernel_ == Kernel::avx2 || kernel_ == Kernel::avx512) && taps > 2 && taps <= 4;
    if (avx512) {
        lay_out_by_tap(dst_w);
    } else if (four_taps) {
        // Each output's weights in 16 lanes, zero past its taps.
        lay_out(Layout::four, four_, static_cast<std::size_t>(dst_w) * 16, dst_w,
                [](int x, int k) { return static_cast<std::size_t>(x) * 16 + k * 4; });
    } else if (kernel_ != Kernel::plain) {
        // Each tap pair's two weights, laid out as spread_index says.
        const int pair_count = (taps + 1) / 2;
        lay_out(Layout::spread, spread_, static_cast<std::size_t>(dst_w + 1) * pair_count * 8,
                dst_w,
                [&](int x, int k) { return spread_index(x, k / 2, pair_count) + k % 2 * 4; });
    }
    const auto source_row = [&](int row) {
        return origin + static_cast<std::ptrdiff_t>(row) * source.pitch;
    };
    rows_.resize(vertical_.taps);
    const std::uint8_t** rows = rows_.data();
    // Output row y filtered vertically into `row`, one row of the crop's width.
    const auto vertical = [&](int y, std::uint16_t* row) {
        for (int k = 0; k < vertical_.taps; ++k) {
            rows[k] = source_row(vertical_.start[y] + k);
        }
        const std::uint16_t* weight = &vertical16_[static_cast<std::size_t>(y) * vertical_.taps];
        switch (kernel_) {
#if ORVALEN_RESIZE_X86
            case Kernel::sse2:
                vertical_sse2(rows, weight, vertical_.taps, row_bytes, row);
                break;
            case Kernel::avx2:
            case Kernel::avx512: {
                Ahead ahead{{rows[0], rows[0]}};
                if (y + 1 < dst_h) {
                    const int next = vertical_.start[y + 1];
                    int count = 0;
                    for (int r = std::max(vertical_.start[y] + vertical_.taps, next);
                         r < next + vertical_.taps && count < 2; ++r) {
                        ahead.rows[count++] = source_row(r);
                    }
                }
                if (kernel_ == Kernel::avx512) {
                    vertical_avx512_any(rows, weight, vertical_.taps, row_bytes, row, ahead);
                } else {
                    vertical_avx2_any(rows, weight, vertical_.taps, row_bytes, row, ahead);
                }
                break;
            }
#endif
            default:
                vertical_plain(rows, weight, vertical_.taps, row_bytes, row, 0);
                break;
        }
    };
#if ORVALEN_RESIZE_X86
    // Output rows y and y + 1 filtered vertically in one pass, the source rows they share loaded
    // once; false, with nothing done, where no kernel takes their taps and distance.
    const auto vertical_pair = [&](int y, std::uint16_t* one, std::uint16_t* two) {
        const int taps = vertical_.taps;
        const int shift = vertical_.start[y + 1] - vertical_.start[y];
        constexpr int MOST_ROWS = 6;  // four taps two rows apart
        if (taps + shift > MOST_ROWS) {
            return false;
        }
        const std::uint8_t* both[MOST_ROWS];
        for (int j = 0; j < taps + shift; ++j) {
            both[j] = source_row(vertical_.start[y] + j);
        }
        VerticalPair pair{both,
                          shift,
                          {&vertical16_[static_cast<std::size_t>(y) * taps],
                           &vertical16_[static_cast<std::size_t>(y + 1) * taps]},
                          {one, two},
                          {both[0], both[0], both[0], both[0]}};
        if (y + 2 < dst_h) {
            const int last = vertical_.start[std::min(y + 3, dst_h - 1)] + taps;
            int count = 0;
            for (int r = std::max(vertical_.start[y] + taps + shift, vertical_.start[y + 2]);
                 r < last && count < 4; ++r) {
                pair.ahead[count++] = source_row(r);
            }
        }
        return kernel_ == Kernel::avx512 ? vertical_pair_avx512_any(pair, taps, row_bytes)
                                         : vertical_pair_avx2_any(pair, taps, row_bytes);
    };
#endif
    // Vertical first, then across into the destination row: for the near-uniform scales used
    // here both orders cost the same number of taps, the vertical ones are the cheaper, and this
    // order needs only a scratch row or two. AVX2 works two rows at a time, so that each
    // horizontal weight is loaded once for both.
    std::uint16_t* first = rows16_[0].data();
    std::uint16_t* second = rows16_[1].data();
    for (int y = 0; y < dst_h; ++y) {
        touch_pages_ahead(destination, y);
        switch (kernel_) {
#if ORVALEN_RESIZE_X86
            case Kernel::sse2:
                vertical(y, first);
                horizontal_sse2(first, horizontal_, spread_, dst_w, destination.row(y));
                break;
            case Kernel::avx2:
            case Kernel::avx512: {
                TwoRows two{{first, first}, {destination.row(y), destination.row(y)}};
                if (y + 1 < dst_h) {
                    if (!vertical_pair(y, first, second)) {
                        vertical(y, first);
                        vertical(y + 1, second);
                    }
                    ++y;
                    touch_pages_ahead(destination, y);
                    two.in[1] = second;
                    two.out[1] = destination.row(y);
                } else {
                    vertical(y, first);
                }
                if (avx512) {
                    horizontal_avx512_any(two, horizontal_, by_tap_, horizontal16_, avx512_eights_,
                                          dst_w);
                } else {
                    horizontal_avx2_any(two, horizontal_, spread_, four_, horizontal16_, dst_w);
                }
                break;
            }
#endif
            default:
                vertical(y, first);
                horizontal_plain(first, horizontal_, horizontal16_, dst_w, destination.row(y));
                break;
        }
    }
#if ORVALEN_RESIZE_X86
    if (kernel_ == Kernel::avx2 || kernel_ == Kernel::avx512) {
        _mm_sfence();  // the streamed rows are in memory before anyone reads them
    }
#endif
}

void Resizer::resize_across_first(const std::uint8_t* origin, int pitch, int in_w,
                                  PixelView destination) {
    const int dst_w = destination.w;
    const int samples = dst_w * 4;
    const bool avx2 = kernel_ == Kernel::avx2 || kernel_ == Kernel::avx512;
    const bool avx512_across = avx512_eights_ != 0;
    if (avx512_across) {
        lay_out_by_tap(dst_w);
    } else if (avx2) {
        // Every four outputs x to x + 3 in the order x, x + 2, x + 1, x + 3.
        const int outputs = dst_w / 4 * 4;
        lay_out(Layout::quads, by_tap_, static_cast<std::size_t>(outputs) * 8, outputs,
                [](int x, int k) {
                    return static_cast<std::size_t>(x / 4) * 32 + x % 2 * 16 + x % 4 / 2 * 8 +
                           k * 4;
                });
    } else if (kernel_ == Kernel::sse2) {
        // As the SSE2 pass across the other order reads them, one tap pair an output.
        lay_out(Layout::pairs, spread_, static_cast<std::size_t>(dst_w + 1) * 8, dst_w,
                [](int x, int k) { return spread_index(x, 0, 1) + k * 4; });
    }
    // Source row `row` filtered across into `out`.
    const auto across = [&](int row, std::uint16_t* out) {
        const std::uint8_t* bytes = origin + static_cast<std::ptrdiff_t>(row) * pitch;
        switch (kernel_) {
#if ORVALEN_RESIZE_X86
            case Kernel::sse2:
                horizontal_first_sse2(bytes, horizontal_, spread_, dst_w, out);
                break;
            case Kernel::avx512:
                if (avx512_across) {
                    horizontal_first_avx512(bytes, in_w, horizontal_, by_tap_, horizontal16_, dst_w,
                                            out);
                    break;
                }
                [[fallthrough]];
            case Kernel::avx2:
                horizontal_first_avx2(bytes, in_w, horizontal_, by_tap_, horizontal16_, dst_w, out);
                break;
#endif
            default:
                horizontal_first_plain(bytes, horizontal_, horizontal16_, dst_w, out);
                break;
        }
    };
    // The two rows filtered across that the last destination row read, kept for the next: when
    // enlarging, it reads one of them again, or both.
    for (std::vector<std::uint16_t>& row : rows16_) {
        row.resize(static_cast<std::size_t>(samples));
    }
    int held[2] = {-1, -1};
    for (int y = 0; y < destination.h; ++y) {
        touch_pages_ahead(destination, y);
        const int first = vertical_.start[y];
        const std::uint16_t* rows[2];
        for (int k = 0; k < 2; ++k) {
            int slot = held[0] == first + k ? 0 : held[1] == first + k ? 1 : -1;
            if (slot < 0) {
                // The slot that holds neither row this one reads.
                slot = held[0] == first || held[0] == first + 1 ? 1 : 0;
                across(first + k, rows16_[slot].data());
                held[slot] = first + k;
            }
            rows[k] = rows16_[slot].data();
        }
        const std::uint16_t* weight = &vertical16_[static_cast<std::size_t>(y) * 2];
        std::uint8_t* out = destination.row(y);
        switch (kernel_) {
#if ORVALEN_RESIZE_X86
            case Kernel::sse2:
                vertical_second_sse2({rows[0], rows[1]}, weight, samples, out);
                break;
            case Kernel::avx2:
                vertical_second_avx2({rows[0], rows[1]}, weight, samples, out);
                break;
            case Kernel::avx512:
                vertical_second_avx512({rows[0], rows[1]}, weight, samples, out);
                break;
#endif
            default:
                vertical_second_plain({rows[0], rows[1]}, weight, samples, out);
                break;
        }
    }
#if ORVALEN_RESIZE_X86
    if (avx2) {
        _mm_sfence();  // the streamed rows are in memory before anyone reads them
    }
#endif
}

}  // namespace orvalen
