// Whole exports through a host that lives in memory, writing the movie to
// tmpfs (/dev/shm), in frames per second: what the plug-in itself costs per
// frame when decoding the video is free. Two noise pictures alternate so
// that the carried state of the temporal converters keeps changing. Each
// export runs on the tier its arguments name, through the export's switch,
// and writes a new file: the last one is removed outside the timing, as
// replacing it would time the file system freeing its pages.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench_noise.h"
#include "base/cpu_features.h"
#include "kest/export.h"

namespace {

using namespace kest;

constexpr int32_t kFrames = 120;

struct BenchHost {
    std::vector<uint8_t> pictures[2];
    std::vector<int16_t> sound;  // stereo noise, enough for any one request
};

const void* ReadVideo(void* user, int32_t frame) { return static_cast<BenchHost*>(user)->pictures[frame & 1].data(); }
const void* ReadAudio(void* user, int32_t, int32_t count, int32_t* delivered) {
    *delivered = count;
    return static_cast<BenchHost*>(user)->sound.data();
}
bool NoAbort(void*) { return false; }
void Progress(void*, int32_t, int32_t) {}
void Preview(void*) {}

const char* const kTierNames[] = {"plain", "sse2", "avx2", "avx512"};

// Arguments: width, height, reduceMode, audio row, host sound rate (stereo),
// tier.
void BM_Export(benchmark::State& state) {
    const auto tier = static_cast<SimdTier>(state.range(5));
    if (tier > DetectedSimdTier()) {
        state.SkipWithError("tier not available on this processor");
        return;
    }
    ::setenv("KEST_SIMD_TIER", kTierNames[static_cast<int>(tier)], 1);
    const auto width = static_cast<int32_t>(state.range(0));
    const auto height = static_cast<int32_t>(state.range(1));
    BenchHost host;
    const std::size_t pictureBytes = static_cast<std::size_t>((width * 3 + 3) / 4 * 4) * static_cast<std::size_t>(height);
    host.pictures[0] = NoiseBytes(pictureBytes, 1);
    host.pictures[1] = NoiseBytes(pictureBytes, 2);
    const std::vector<uint8_t> noise = NoiseBytes(2 * 2 * 65536, 3);
    host.sound.assign(reinterpret_cast<const int16_t*>(noise.data()),
                      reinterpret_cast<const int16_t*>(noise.data()) + noise.size() / 2);

    const std::string path = "/dev/shm/kest_bench_" + std::to_string(::getpid()) + ".KTD";
    ExportSource info = VideoSource(width, height, 30, 1, kFrames, path.c_str(),
                                    {ReadVideo, ReadAudio, NoAbort, Progress, Preview, &host});
    AddSourceSound(info, static_cast<int32_t>(state.range(4)), 2, INT32_MAX);

    OutputSettings settings = DefaultSettings();
    settings.reduceMode = static_cast<uint16_t>(state.range(2));
    settings.audioFormatIndex = static_cast<int16_t>(state.range(3));
    for (auto _ : state) {
        const ExportResult result = ExportMovie(info, settings, PlatformFileOps());
        if (result.outcome != ExportOutcome::Completed) {
            state.SkipWithError("export did not complete");
            break;
        }
        state.PauseTiming();
        std::remove(path.c_str());
        state.ResumeTiming();
    }
    ::unsetenv("KEST_SIMD_TIER");
    state.SetItemsProcessed(state.iterations() * kFrames);  // frames
}

void ExportCases(benchmark::internal::Benchmark* b) {
    b->ArgNames({"w", "h", "mode", "row", "host", "tier"});
    const auto top = static_cast<int64_t>(DetectedSimdTier());
    // The named cases, on the processor's tier: 256 x 192 truncation with
    // ADPCM from 44.1 kHz, 512 x 480 temporal diffusion with ADPCM from
    // 48 kHz (and 512 x 480 planar diffusion with PCM 48 kHz stereo, below).
    b->Args({256, 192, 0, 0, 44100, top});
    b->Args({512, 480, 4, 0, 48000, top});
    // Every reduce mode with PCM 48 kHz stereo: at 512 x 480 on every vector
    // tier (the processors users have), at 256 x 192 on the processor's.
    for (int64_t mode = 0; mode <= 5; ++mode) {
        for (int64_t tier = 1; tier <= top; ++tier) b->Args({512, 480, mode, 5, 48000, tier});
        b->Args({256, 192, mode, 5, 48000, top});
    }
}
BENCHMARK(BM_Export)->Apply(ExportCases)->Unit(benchmark::kMillisecond);

}  // namespace
