/*
 * Plays the editor's side of one export. RunCase fills OutputInfo with five callbacks that take no
 * context, points the file-wide `current` at the case and its log, calls the table's output entry,
 * then clears `current`. The callbacks answer from that case and append one line "name a b" per
 * call to the run's log. RunTimedCase times one RunCase, and RunAllCases runs every case and
 * writes each log and a results file. Because `current` is shared, only one case can run at a
 * time.
 */
#include "editor_host.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace kest::wine {
namespace {

// The callbacks carry no context, as in the editor: the case being run is
// process-wide while it runs.
struct Current {
    const ExportCase* c = nullptr;
    std::string* calls = nullptr;
    CasePictures pictures;
    // ReadAudio returns this buffer's data, so it must outlive that call; it is kept until the
    // next audio request or the reset in RunCase.
    std::vector<int16_t> sound;
    // Frame of the last video request, -1 before any; the abort and preview lines report it.
    int32_t frame = -1;
    // Counts ReadVideo calls; AbortRequested compares it with the case's cancelAtFrame.
    int32_t picturesAsked = 0;
};
Current current;

void Log(const char* what, int32_t a, int32_t b) {
    *current.calls += std::string(what) + " " + std::to_string(a) + " " + std::to_string(b) + "\n";
}

bool WriteWhole(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose runs even after a short write, and the result is true only when both the write and
    // the close succeeded.
    return std::fclose(f) == 0 && written;
}

void* KEST_CDECL ReadVideo(int32_t frame, int32_t format) {
    Log("video", frame, format);
    current.frame = frame;
    ++current.picturesAsked;
    return const_cast<uint8_t*>(current.pictures.Of(*current.c, frame));
}

void* KEST_CDECL ReadAudio(int32_t start, int32_t count, int32_t* delivered) {
    Log("audio", start, count);
    const int32_t length = CaseSoundLength(*current.c);
    // With length 100, start 90 and count 20, n is 10; start -1 or 100 gives 0, and a negative
    // count is clamped to 0.
    const int32_t n = start < 0 || start >= length ? 0 : std::clamp(count, 0, length - start);
    CaseSound(*current.c, start, n, current.sound);
    if (delivered) *delivered = n;
    return current.sound.data();
}

int32_t KEST_CDECL AbortRequested() {
    const int32_t cancel = current.c->cancelAtFrame;
    // Asked before anything of a frame is written: answering 1 once `cancel`
    // pictures were taken leaves exactly that many records.
    const int32_t answer = cancel >= 0 && current.picturesAsked >= cancel ? 1 : 0;
    Log("abort", current.frame, answer);
    return answer;
}

int32_t KEST_CDECL ShowProgress(int32_t frame, int32_t frameCount) {
    Log("progress", frame, frameCount);
    return 1;
}

int32_t KEST_CDECL UpdatePreview() {
    Log("preview", current.frame, 0);
    return 1;
}

}  // namespace

CaseRun RunCase(const OutputPluginTable& table, const ExportCase& c, const char* path) {
    CaseRun run;
    run.configSet = table.configSet(&c.settings, static_cast<int32_t>(sizeof c.settings));
    ExportSource source = VideoSource(c.width, c.height, c.rate, c.scale, c.frames, path, {});
    if (c.audioRate > 0) AddSourceSound(source, c.audioRate, c.audioChannels, CaseSoundLength(c));
    OutputInfo info{};
    CopyRecordFields(source, info);
    info.readVideo = ReadVideo;
    info.readAudio = ReadAudio;
    info.abortRequested = AbortRequested;
    info.showProgress = ShowProgress;
    info.updatePreview = UpdatePreview;
    // The reset before gives each case a fresh frame of -1 and a count of 0; the reset after
    // leaves no pointer to the case or to run.calls once this returns.
    current = Current{};
    current.c = &c;
    current.calls = &run.calls;
    run.returned = table.output(&info);
    current = Current{};
    return run;
}

TimedRun RunTimedCase(const OutputPluginTable& table, const std::string& path) {
    const ExportCase c = TimedCase();
    std::remove(path.c_str());
    const auto start = std::chrono::steady_clock::now();
    // The clock also covers configSet and the source setup in RunCase, not only the output entry.
    TimedRun timed{RunCase(table, c, path.c_str()), 0.0, c.frames};
    timed.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return timed;
}

int RunAllCases(const OutputPluginTable& table, const std::string& folder) {
    int failures = 0;
    std::string results;
    for (const ExportCase& c : ExportCases()) {
        const std::string stem = folder + "/" + c.name;
        const std::string movie = stem + ".KTD";
        std::remove(movie.c_str());
        const CaseRun run = RunCase(table, c, movie.c_str());
        results += c.name + " configSet " + std::to_string(run.configSet) + " output " +
                   std::to_string(run.returned) + "\n";
        // Each case's log that cannot be written counts one failure, and results.txt below counts
        // one more.
        if (!WriteWhole(stem + ".calls", run.calls)) ++failures;
    }
    if (!WriteWhole(folder + "/results.txt", results)) ++failures;
    return failures;
}

}  // namespace kest::wine
