// The converters and the whole export timed on every tier this processor
// runs, with nothing but the core and the C++ library, so that the Windows
// trees build it too: under 32-bit Wine it times the 32-bit module's code
// with its eight vector registers, beside the same code built for x86-64.
// Each figure is the best of several batches (a loaded machine only ever
// adds time), in microseconds a frame of 512 x 480.
//
//   kest_tier_bench [SECONDS [FILTER]]   SECONDS of batches for each figure
//                                        (0.2), only figures whose name
//                                        holds FILTER
//
// One line per figure, "name: value unit", for bench/compare.sh to read.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "bench_noise.h"
#include "base/cpu_features.h"
#include "kernels/kernel_table.h"
#include "kest/export.h"
#include "picture/picture_converter.h"

namespace {

using namespace kest;
using Clock = std::chrono::steady_clock;

constexpr int32_t kWidth = 512, kHeight = 480;
const char* const kTierNames[] = {"plain", "sse2", "avx2", "avx512"};

// The best time of one call of `run` over batches that fill `seconds`.
template <class Run>
double BestSeconds(double seconds, Run&& run) {
    run();  // the first frame builds the run's tables
    double best = 1e9;
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    int32_t calls = 1;
    do {
        const Clock::time_point start = Clock::now();
        for (int32_t i = 0; i < calls; ++i) run();
        const double each = std::chrono::duration<double>(Clock::now() - start).count() / calls;
        best = std::min(best, each);
        if (each * calls < 0.005) calls *= 2;  // batches of a few milliseconds
    } while (Clock::now() < end);
    return best;
}

const char* gFilter = "";
bool Wanted(const char* what) { return std::strstr(what, gFilter) != nullptr; }
void Report(const char* what, double value, const char* unit) { std::printf("%s: %.1f %s\n", what, value, unit); }

// An export whose file goes nowhere: the figure is the export's own work.
MovieFile* Create(void*, const char*) { return reinterpret_cast<MovieFile*>(1); }
uint32_t Write(void*, MovieFile*, const void*, uint32_t count) { return count; }
void Close(void*, MovieFile*) {}

struct Host {
    std::vector<uint8_t> pictures[2];
    std::vector<int16_t> sound;
};
const void* ReadVideo(void* user, int32_t frame) { return static_cast<Host*>(user)->pictures[frame & 1].data(); }
const void* ReadAudio(void* user, int32_t, int32_t count, int32_t* delivered) {
    *delivered = count;
    return static_cast<Host*>(user)->sound.data();
}
bool NoAbort(void*) { return false; }
void Progress(void*, int32_t, int32_t) {}
void Preview(void*) {}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 0.2;
    if (argc > 2) gFilter = argv[2];
    const SimdTier detected = DetectedSimdTier();
    std::printf("kest_tier_bench: %d-bit build, processor tier %s\n", static_cast<int>(8 * sizeof(void*)),
                kTierNames[static_cast<int>(detected)]);

    const std::size_t sourceBytes = static_cast<std::size_t>(SourceRowStride(kWidth)) * kHeight;
    const std::vector<uint8_t> picture = NoiseBytes(sourceBytes, 1);
    std::vector<uint8_t> copy(sourceBytes);
    if (Wanted("memcpy of the source frame")) {
        Report("memcpy of the source frame", 1e6 * BestSeconds(seconds, [&] {
                   std::memcpy(copy.data(), picture.data(), sourceBytes);
                   // Keep the copy from being dropped as unused.
                   if (copy[sourceBytes / 2] == 0 && copy[0] == 1) std::puts("");
               }),
               "us");
    }

    static const struct {
        const char* name;
        uint16_t mode;
    } kModes[] = {{"BitTruncate", 0},       {"Dither2x2", 1},  {"Dither4x4", 2}, {"TemporalDither2x2", 3},
                  {"TemporalErrorDiffusion", 4}, {"PlanarErrorDiffusion", 5}};
    std::vector<Pixel16> words(static_cast<std::size_t>(DestinationRowStride(kWidth)) * kHeight);
    for (const auto& m : kModes)
        for (int t = 1; t <= static_cast<int>(detected); ++t)
            for (const int gamma10 : {10, 18})
                for (const int bit : {0, 1}) {
                    char what[128];
                    std::snprintf(what, sizeof what, "%s %s gamma %d.%d bit %d", m.name, kTierNames[t], gamma10 / 10,
                                  gamma10 % 10, bit);
                    if (!Wanted(what)) continue;
                    const auto state = std::make_unique<PictureState>();
                    state->kernels = MakeKernelTable(static_cast<SimdTier>(t)).picture;
                    const PictureConverter convert = SelectPictureConverter(m.mode);
                    int32_t frame = 0;
                    Report(what, 1e6 * BestSeconds(seconds, [&] {
                               convert(*state, {picture.data(), kWidth, kHeight, words.data(), kWidth, kHeight,
                                                frame++, gamma10 / 10.0, bit});
                           }),
                           "us");
                }

    // The timed export's case: planar error diffusion, PCM 48 kHz stereo.
    Host host;
    host.pictures[0] = picture;
    host.pictures[1] = NoiseBytes(sourceBytes, 2);
    const std::vector<uint8_t> noise = NoiseBytes(2 * 2 * 65536, 3);
    host.sound.assign(reinterpret_cast<const int16_t*>(noise.data()),
                      reinterpret_cast<const int16_t*>(noise.data()) + noise.size() / 2);
    constexpr int32_t kFrames = 60;
    ExportSource source = VideoSource(kWidth, kHeight, 30, 1, kFrames, "nowhere.KTD",
                                      {ReadVideo, ReadAudio, NoAbort, Progress, Preview, &host});
    AddSourceSound(source, 48000, 2, INT32_MAX);
    OutputSettings settings = DefaultSettings();
    settings.reduceMode = 5;
    settings.audioFormatIndex = 5;
    const FileOps nowhere{Create, Write, Close, nullptr};
    // The export takes its tier from the switch, as under the modules; the
    // environment keeps the strings it is given.
    static char assignments[4][32];
    for (int t = 1; t <= static_cast<int>(detected); ++t) {
        char what[128];
        std::snprintf(what, sizeof what, "export 512x480 planar ED, PCM 48 kHz stereo, %s", kTierNames[t]);
        if (!Wanted(what)) continue;
        std::snprintf(assignments[t], sizeof assignments[t], "KEST_SIMD_TIER=%s", kTierNames[t]);
        putenv(assignments[t]);
        bool completed = true;
        const double each = BestSeconds(seconds, [&] {
            completed = completed && ExportMovie(source, settings, nowhere).outcome == ExportOutcome::Completed;
        });
        if (!completed) {
            std::fprintf(stderr, "kest_tier_bench: the export on %s did not complete\n", kTierNames[t]);
            return 1;
        }
        Report(what, kFrames / each, "fps");
    }
    return 0;
}
