// Sets the export's tier switch (KEST_SIMD_TIER) for one scope and puts the
// environment back as it was.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace kest::testing {

class ScopedSimdTier {
public:
    explicit ScopedSimdTier(const char* name) {
        if (const char* before = std::getenv(kName)) before_ = before;
        ::setenv(kName, name, 1);
    }
    ~ScopedSimdTier() {
        if (before_) ::setenv(kName, before_->c_str(), 1);
        else ::unsetenv(kName);
    }
    ScopedSimdTier(const ScopedSimdTier&) = delete;
    ScopedSimdTier& operator=(const ScopedSimdTier&) = delete;

private:
    static constexpr const char* kName = "KEST_SIMD_TIER";
    std::optional<std::string> before_;
};

// The switch's name for each tier, by its number.
inline constexpr const char* kSimdTierNames[] = {"plain", "sse2", "avx2", "avx512"};

}  // namespace kest::testing
