/*
 * Resamples four-channel pixel rows in scalar fixed-point arithmetic, either down first into
 * 16-bit rows and then across into bytes, or across first and then down. Each tap is weighed and
 * cut to its high 16 bits before it is added, and rounding happens once, where a sum becomes a
 * byte. The table at the end hands these loops out through thin adapters that drop the plan, while
 * the vector kernels call the same loops directly to finish their tails.
 */
#include "layers/resize_kernels.hpp"

namespace orvalen::resize_detail {

void down_plain(const std::uint8_t* const* rows, const std::uint16_t* weight, int taps, int bytes,
                std::uint16_t* out, int from) {
    for (int i = from; i < bytes; ++i) {
        std::uint32_t sum = 0;
        for (int k = 0; k < taps; ++k) {
            // Each product is truncated before the sum, as a vector's high-half multiply does;
            // summing first and shifting once could give other bytes. Byte 200 becomes 51200, and
            // under the whole weight 0xffff it gives 51199, which to_byte still rounds to 200.
            sum += weighed(static_cast<std::uint32_t>(rows[k][i]) << ROW_BITS, weight[k]);
        }
        out[i] = static_cast<std::uint16_t>(sum);
    }
}

namespace {

// Across, outputs from `from` on: each channel's taps read through `sample`, weighed and summed,
// and the sum written through `finish`. Both orders of the passes use it.
template <typename In, typename Out, typename Sample, typename Finish>
void across_any(const In* row, const Axis& axis, const std::vector<std::uint16_t>& weights,
                int out_w, Out* out, int from, const Sample& sample, const Finish& finish) {
    for (int x = from; x < out_w; ++x) {
        const In* first = row + axis.start[x] * 4;
        // Weights lie output by output, `taps` in a row, so with three taps output 5 starts at
        // entry 15.
        const std::uint16_t* weight = &weights[static_cast<std::size_t>(x) * axis.taps];
        for (int channel = 0; channel < 4; ++channel) {
            std::uint32_t sum = 0;
            for (int k = 0; k < axis.taps; ++k) {
                sum += weighed(sample(first[k * 4 + channel]), weight[k]);
            }
            out[x * 4 + channel] = finish(sum);
        }
    }
}

// Stands in for both planners: resetting the whole plan leaves no groups and nothing covered from
// an earlier use.
void no_plan(const Axis&, const std::vector<std::uint16_t>&, int, int, AcrossPlan& plan) {
    plan = AcrossPlan{};
}

void down_job_plain(const DownJob& job) {
    for (int r = 0; r < job.outputs; ++r) {
        // With a shift of 2 and three taps, the second output reads rows 2 to 4 of the job's five.
        down_plain(job.rows + r * job.shift, job.weight[r], job.taps, job.bytes, job.out[r], 0);
    }
}

void across_rows_plain(const AcrossRows& rows, const AcrossPlan&, const Axis& axis,
                       const std::vector<std::uint16_t>& weights, int out_w) {
    for (int r = 0; r < rows.count; ++r) {
        across_plain(rows.in[r], axis, weights, out_w, rows.out[r], 0);
    }
}

void across_first_row_plain(const std::uint8_t* row, const AcrossPlan&, const Axis& axis,
                            const std::vector<std::uint16_t>& weights, int out_w,
                            std::uint16_t* out) {
    across_first_plain(row, axis, weights, out_w, out, 0);
}

void down_second_row_plain(const std::uint16_t* const (&rows)[2], const std::uint16_t* weight,
                           int samples, std::uint8_t* out) {
    down_second_plain(rows, weight, samples, out, 0);
}

}  // namespace

void across_plain(const std::uint16_t* row, const Axis& axis,
                  const std::vector<std::uint16_t>& weights, int out_w, std::uint8_t* out,
                  int from) {
    // These samples are already scaled by 256, so they are weighed as they are and only the sum is
    // rounded.
    across_any(
        row, axis, weights, out_w, out, from, [](std::uint32_t value) { return value; }, to_byte);
}

void across_first_plain(const std::uint8_t* row, const Axis& axis,
                        const std::vector<std::uint16_t>& weights, int out_w, std::uint16_t* out,
                        int from) {
    across_any(
        row, axis, weights, out_w, out, from, [](std::uint32_t byte) { return byte << ROW_BITS; },
        [](std::uint32_t sum) { return static_cast<std::uint16_t>(sum); });
}

void down_second_plain(const std::uint16_t* const (&rows)[2], const std::uint16_t* weight,
                       int samples, std::uint8_t* out, int from) {
    for (int i = from; i < samples; ++i) {
        // Samples of 25600 under two weights of 32768 give 12800 + 12800, rounded to byte 100.
        out[i] = to_byte(weighed(rows[0][i], weight[0]) + weighed(rows[1][i], weight[1]));
    }
}

const Kernels& plain_kernels_table() {
    // The initializers follow the member order of Kernels. The padding is 0 because the loops read
    // exactly the taps of each output.
    static constexpr Kernels plain{"plain",
                                   0,
                                   no_plan,
                                   no_plan,
                                   down_job_plain,
                                   across_rows_plain,
                                   across_first_row_plain,
                                   down_second_row_plain};
    return plain;
}

}  // namespace orvalen::resize_detail
