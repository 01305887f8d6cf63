/*
 * Builds a gamma look-up table, with guard cells around its 256 entries, a byte copy and an
 * identity flag, and from those bytes a 65,536-entry table of entry pairs. BuildGammaPairs reads
 * only `bytes`, so it must run after BuildGammaTable.
 */
#include "picture/gamma_table.h"

#include <cmath>

#include "base/correctly_rounded.h"

namespace kest {

double GammaInUse(double gamma) { return gamma > 0.0 && std::isfinite(gamma) ? gamma : 1.0; }

void BuildGammaTable(GammaTable& table, double gamma) {
    const double e = 1.0 / GammaInUse(gamma);
    for (int g = 0; g < GammaTable::kGuard; ++g) {
        table.cells[g] = 0;
        table.cells[GammaTable::kGuard + 256 + g] = 255;
    }
    table.identity = true;
    for (int i = 0; i < 256; ++i) {
        double v = CorrectlyRoundedPow(i / 255.0, e) * 255.0 + 0.5;
        // Adding 0.5 and truncating rounds to nearest. For example, with gamma 1.0 and i = 128,
        // 128.5 becomes 128.
        const auto entry = static_cast<uint16_t>(static_cast<int32_t>(v) & 0xFF);
        table.cells[GammaTable::kGuard + i] = entry;
        table.bytes[i] = static_cast<uint8_t>(entry);
        // Stays true only if every entry equals its index, as with gamma 1.0.
        table.identity = table.identity && entry == i;
    }
}

void BuildGammaPairs(uint16_t* pairs, const GammaTable& table) {
    for (int b = 0; b < 256; ++b)
        for (int a = 0; a < 256; ++a)
            pairs[b << 8 | a] = static_cast<uint16_t>(table.bytes[a] | table.bytes[b] << 8);
}

}  // namespace kest
