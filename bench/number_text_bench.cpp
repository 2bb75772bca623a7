// Fixed-point text of realistic point values (coordinates within 2 km, intensities 0..1, six
// decimals): snprintf, std::to_chars and platform::formatFixed timed in the same run.
#include "bench/bench_support.h"
#include "platform/number_text.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Used by all three formatters and in the printed format string, so each produces the text of
// "%.6f".
constexpr int kDecimals = 6;
// Room per value: a coordinate within 2000 at six decimals takes at most 12 characters, as in
// -2000.000000, well under 64.
constexpr int kLongestText = 64;

// Formats every value into one text block; the block's length, so the work cannot be dropped.
template <typename Format>
size_t formatAll(const std::vector<double>& values, std::vector<char>& text, Format format)
{
    // Each formatter returns the end of what it wrote and the next value starts there, so the
    // texts are packed with no separators.
    char* at = text.data();
    char* const end = text.data() + text.size();
    for (double value : values)
        at = format(at, end, value);
    return size_t(at - text.data());
}

} // namespace

int main()
{
    const size_t count = size_t(bench::environmentNumber("QRL_BENCH_VALUES", 4000000));
    const int runs = static_cast<int>(bench::environmentNumber("QRL_BENCH_RUNS", 3));

    // Three coordinates and an intensity per point, as in a text point list.
    std::mt19937_64 random(1);
    std::uniform_real_distribution<double> coordinate(-2000, 2000);
    std::uniform_real_distribution<double> intensity(0, 1);
    std::vector<double> values(count);
    for (size_t i = 0; i < count; ++i)
        values[i] = i % 4 == 3 ? intensity(random) : coordinate(random);

    // Three separate buffers keep every formatter's output for the comparison after timing.
    std::vector<char> printed(count * kLongestText), charconv(printed.size()), ours(printed.size());
    size_t printedLength = 0, charconvLength = 0, oursLength = 0;
    const double printfSeconds = bench::bestSeconds(runs, [&] {
        printedLength = formatAll(values, printed, [](char* at, char* end, double value) {
            return at + std::snprintf(at, size_t(end - at), "%.*f", kDecimals, value);
        });
    });
    const double charconvSeconds = bench::bestSeconds(runs, [&] {
        charconvLength = formatAll(values, charconv, [](char* at, char* end, double value) {
            return std::to_chars(at, end, value, std::chars_format::fixed, kDecimals).ptr;
        });
    });
    const double oursSeconds = bench::bestSeconds(runs, [&] {
        oursLength = formatAll(values, ours, [](char* at, char* end, double value) {
            return platform::formatFixed(at, end, value, kDecimals);
        });
    });

    // snprintf's text is the reference: lengths are compared first, then the bytes of both other
    // texts.
    if (charconvLength != printedLength || oursLength != printedLength ||
        std::memcmp(charconv.data(), printed.data(), printedLength) != 0 ||
        std::memcmp(ours.data(), printed.data(), printedLength) != 0) {
        std::fprintf(stderr, "the texts differ from snprintf's\n");
        return 1;
    }
    // For example 0.4 s over 4,000,000 values gives 100 ns per value.
    const auto nanoseconds = [&](double seconds) { return seconds / double(count) * 1e9; };
    std::printf("%zu values, \"%%.%df\", %.1f MB of text (best of %d)\n", count, kDecimals, printedLength / 1e6, runs);
    std::printf("%-24s %8.1f ns/value\n", "snprintf", nanoseconds(printfSeconds));
    std::printf("%-24s %8.1f ns/value   ratio snprintf/to_chars %.2f\n", "std::to_chars",
                nanoseconds(charconvSeconds), printfSeconds / charconvSeconds);
    std::printf("%-24s %8.1f ns/value   ratio snprintf/formatFixed %.2f, to_chars/formatFixed %.2f\n",
                "platform::formatFixed", nanoseconds(oursSeconds), printfSeconds / oursSeconds,
                charconvSeconds / oursSeconds);
    return 0;
}
