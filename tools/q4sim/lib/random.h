// The synthetic scanner's own deterministic random source (SplitMix64), so that a seed gives
// the same bytes on every platform and library; one generator per measure keeps access random.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>

namespace q4sim {

class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}

    // A generator for one item of a stream, independent of how many items came before it.
    static Random forItem(uint64_t seed, uint64_t stream, uint64_t item)
    {
        Random mixer(seed ^ (stream * 0xD1B54A32D192ED03ull));
        Random second(mixer.next() ^ (item * 0x8CB92BA72F3D8DD7ull));
        return Random(second.next());
    }

    uint64_t next()
    {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // Uniform in [0, 1) with 53 random bits.
    double uniform() { return double(next() >> 11) * 0x1.0p-53; }

    // Standard normal by the Box-Muller transform, one of the pair; written out here rather than
    // taken from the standard library, whose distributions differ between implementations.
    double normal()
    {
        const double u = 1 - uniform();  // in (0, 1], so that the logarithm is finite
        const double v = uniform();
        return std::sqrt(-2 * std::log(u)) * std::cos(2 * std::numbers::pi * v);
    }

    // Uniform in [0, bound); 0 for a bound of 0. The slight bias of the modulo does not matter here.
    uint64_t below(uint64_t bound) { return bound == 0 ? 0 : next() % bound; }

private:
    uint64_t state_;
};

} // namespace q4sim
