#include "layers/resize.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <hwy/cache_control.h>

#include "layers/resize_kernels.hpp"

namespace orvalen {

using namespace resize_detail;

const Kernels& vector_kernels() {
    return vector_kernels_table();
}

const Kernels& plain_kernels() {
    return plain_kernels_table();
}

std::vector<const Kernels*> every_vector_kernels() {
    return every_vector_kernels_table();
}

const char* kernels_name(const Kernels& kernels) {
    return kernels.name;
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
            // Multiplied by whether the tap is in the output's reach rather than chosen by it,
            // so that no branch waits on which taps an output has (a tap out of reach weighs
            // zero, or minus zero, which sums and rounds alike).
            const double reach = 1.0 - std::abs(j - c) * inverse_radius;
            exact[k] = reach * static_cast<double>(j >= first_in && j <= last_in);
            total += exact[k];
        }
        // Rounded weights, with the rounding error given to the heaviest so they sum to one.
        const double to_weight = WEIGHT_ONE / total;
        std::int16_t* weight = &axis.weight[static_cast<std::size_t>(i) * axis.taps];
        int sum = 0;
        int heaviest = 0;
        // The heaviest weight so far, in a local: read back from the row, each comparison would
        // wait for the store before it.
        int most = -1;
        for (int k = 0; k < axis.taps; ++k) {
            // Weights are never negative, so adding a half and truncating rounds them.
            const auto rounded = static_cast<std::int16_t>(exact[k] * to_weight + 0.5);
            weight[k] = rounded;
            sum += rounded;
            if (rounded > most) {
                most = rounded;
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

void Resizer::plan(Plan plan, int in_w, int out_w) {
    if (planned_ == plan) {
        return;
    }
    planned_ = Plan::none;  // holds nothing until it is whole
    if (plan == Plan::across) {
        kernels_->plan_across(horizontal_, horizontal16_, in_w, out_w, plan_);
    } else {
        kernels_->plan_across_first(horizontal_, horizontal16_, in_w, out_w, plan_);
    }
    planned_ = plan;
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
        planned_ = Plan::none;
    }
    rebuild(vertical_, vertical16_, vertical_key_, {window.y, window.h, crop.h, dst_h});
    const std::uint8_t* origin = source.row(crop.y) + crop.x * 4;
    // Enlarging a lot, across first pays: the pass across is the dearer, and it then runs on
    // fewer rows by the scale. Near 1:1 the other order's shared loads weigh more.
    if (horizontal_.taps == 2 && vertical_.taps == 2 &&
        dst_h * ACROSS_FIRST_SCALE_DENOMINATOR > crop.h * ACROSS_FIRST_SCALE_NUMERATOR) {
        plan(Plan::across_first, crop.w, dst_w);
        resize_across_first(origin, source.pitch, destination);
        return;
    }
    plan(Plan::across, crop.w, dst_w);
    const int row_bytes = crop.w * 4;
    // The pad pixels stay zero; the kernels read them only under weights of zero.
    for (LineVector<std::uint16_t>& row : rows16_) {
        row.resize(static_cast<std::size_t>(crop.w + kernels_->pad_pixels) * 4);
        std::fill(row.begin() + row_bytes, row.end(), 0);
    }
    const auto source_row = [&](int row) {
        return origin + static_cast<std::ptrdiff_t>(row) * source.pitch;
    };
    const int taps = vertical_.taps;
    // Output rows y and y + 1 filtered down in one job where their rows lie close enough, the
    // source rows they share loaded once; else row y alone. Returns the rows done.
    constexpr int MOST_ROWS = 6;  // four taps two rows apart
    rows_.resize(std::max(taps, MOST_ROWS));
    const auto down = [&](int y, std::uint16_t* one, std::uint16_t* two) {
        DownJob job;
        job.rows = rows_.data();
        job.taps = taps;
        job.bytes = row_bytes;
        job.weight[0] = &vertical16_[static_cast<std::size_t>(y) * taps];
        job.out[0] = one;
        const int shift = y + 1 < dst_h ? vertical_.start[y + 1] - vertical_.start[y] : 0;
        if (y + 1 < dst_h && taps + shift <= MOST_ROWS) {
            job.outputs = 2;
            job.shift = shift;
            job.weight[1] = &vertical16_[static_cast<std::size_t>(y + 1) * taps];
            job.out[1] = two;
        }
        for (int j = 0; j < taps + job.shift * (job.outputs - 1); ++j) {
            rows_[j] = source_row(vertical_.start[y] + j);
        }
        // The rows the next job reads that this one does not, each read from memory for the
        // first time, which the pass would otherwise wait for.
        const int next = y + job.outputs;
        if (next < dst_h) {
            const int last = vertical_.start[std::min(next + job.outputs, dst_h) - 1] + taps;
            for (int r =
                     std::max(vertical_.start[y + job.outputs - 1] + taps, vertical_.start[next]);
                 r < last && job.ahead_count < 4; ++r) {
                job.ahead[job.ahead_count++] = source_row(r);
            }
        }
        kernels_->down(job);
        return job.outputs;
    };
    // Down first, then across into the destination row: for the near-uniform scales used here
    // both orders cost the same number of taps, the ones down are the cheaper, and this order
    // needs only a scratch row or two.
    std::uint16_t* first = rows16_[0].data();
    std::uint16_t* second = rows16_[1].data();
    for (int y = 0; y < dst_h;) {
        touch_pages_ahead(destination, y);
        AcrossRows rows{down(y, first, second), {first, second}, {destination.row(y)}};
        if (rows.count == 2) {
            touch_pages_ahead(destination, y + 1);
            rows.out[1] = destination.row(y + 1);
        }
        // Both rows at once, so each weight is loaded once for the two.
        kernels_->across(rows, plan_, horizontal_, horizontal16_, dst_w);
        y += rows.count;
    }
    hwy::FlushStream();  // the streamed rows are in memory before anyone reads them
}

void Resizer::resize_across_first(const std::uint8_t* origin, int pitch, PixelView destination) {
    const int dst_w = destination.w;
    const int samples = dst_w * 4;
    // Source row `row` filtered across into `out`.
    const auto across = [&](int row, std::uint16_t* out) {
        kernels_->across_first(origin + static_cast<std::ptrdiff_t>(row) * pitch, plan_,
                               horizontal_, horizontal16_, dst_w, out);
    };
    // The two rows filtered across that the last destination row read, kept for the next: when
    // enlarging, it reads one of them again, or both.
    for (LineVector<std::uint16_t>& row : rows16_) {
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
        kernels_->down_second({rows[0], rows[1]}, &vertical16_[static_cast<std::size_t>(y) * 2],
                              samples, destination.row(y));
    }
    hwy::FlushStream();  // the streamed rows are in memory before anyone reads them
}

}  // namespace orvalen
