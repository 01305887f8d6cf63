// The benchmarks' input: a linear congruential sequence, the same bytes on
// every build and host, so that figures taken apart compare.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kest {

// `n` bytes, the top byte of each step from `seed`.
inline std::vector<uint8_t> NoiseBytes(std::size_t n, uint32_t seed) {
    std::vector<uint8_t> bytes(n);
    for (auto& b : bytes) {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(seed >> 24);
    }
    return bytes;
}

// `n` 16-bit samples, the top half of each step from seed 1.
inline std::vector<int16_t> NoiseSamples(std::size_t n) {
    std::vector<int16_t> samples(n);
    uint32_t seed = 1;
    for (auto& s : samples) {
        seed = seed * 1664525u + 1013904223u;
        s = static_cast<int16_t>(seed >> 16);
    }
    return samples;
}

}  // namespace kest
