/*
 * An in-memory host that runs the export and records each callback it receives. Its static
 * callbacks take the host from the user pointer, log the call, then answer from the host's picture
 * function, its sample vector or its cancel and null settings. RunThroughTable goes through the
 * plugin table instead, whose callbacks carry no context. For that path it points one file-level
 * variable at this host's callbacks for the length of the output call.
 */
#include "support/memory_host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>

#include <unistd.h>

#include "plugin/plugin_table.h"

namespace kest::testing {
namespace {

// The editor's side of its context-free callbacks: as in the editor, the
// run they answer for is the process's while the table's export runs. The
// one static here is the one that interface forces.
const ExportCallbacks* editing = nullptr;

// These wrappers are valid only while editing is set, which is during RunThroughTable's output
// call; the second video argument is dropped.
void* KEST_CDECL EditorReadVideo(int32_t frame, int32_t) {
    return const_cast<void*>(editing->readVideo(editing->user, frame));
}
void* KEST_CDECL EditorReadAudio(int32_t start, int32_t count, int32_t* delivered) {
    return const_cast<void*>(editing->readAudio(editing->user, start, count, delivered));
}
int32_t KEST_CDECL EditorAbortRequested() { return editing->abortRequested(editing->user) ? 1 : 0; }
int32_t KEST_CDECL EditorShowProgress(int32_t frame, int32_t frameCount) {
    editing->showProgress(editing->user, frame, frameCount);
    return 0;
}
int32_t KEST_CDECL EditorUpdatePreview() {
    editing->updatePreview(editing->user);
    return 0;
}

}  // namespace

// Each row is rounded up to a multiple of 4 bytes: a width of 5 gives 15 bytes, padded to a stride
// of 16.
std::vector<uint8_t> FlatPicture(int32_t width, int32_t height, uint8_t blue, uint8_t green, uint8_t red) {
    const int32_t stride = (width * 3 + 3) / 4 * 4;
    std::vector<uint8_t> bytes(static_cast<std::size_t>(stride) * height, 0);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = &bytes[static_cast<std::size_t>(y) * stride + x * 3];
            p[0] = blue, p[1] = green, p[2] = red;
        }
    return bytes;
}

MemoryHost::MemoryHost(int32_t width, int32_t height, int32_t frameCount) {
    static std::atomic<int> serial{0};
    // The process id and a per-process counter give each host its own file, and removing the path
    // first clears anything left by an earlier run.
    path = ::testing::TempDir() + "kest_host_" + std::to_string(::getpid()) + "_" + std::to_string(serial++) + ".KTD";
    std::remove(path.c_str());
    info = VideoSource(width, height, 30, 1, frameCount, path.c_str(),
                       {ReadVideo, ReadAudio, AbortRequested, ShowProgress, UpdatePreview, this});
    // This reads info.width and info.height on each call, so size changes made after construction
    // still apply.
    picture = [this](int32_t) { return FlatPicture(info.width, info.height, 128, 128, 128); };
}

MemoryHost::~MemoryHost() { std::remove(path.c_str()); }

void MemoryHost::SetAudio(int32_t rate, int32_t channels, std::vector<int16_t> samples) {
    // Sample frames are the interleaved count divided by channels: 3200 stereo samples make 1600
    // frames.
    AddSourceSound(info, rate, channels, static_cast<int32_t>(samples.size() / static_cast<std::size_t>(channels)));
    audio_ = std::move(samples);
}

ExportResult MemoryHost::Run(const FileOps& files, const Allocator& allocator) {
    // Clearing the log first makes Count reflect only this run.
    calls.clear();
    return ExportMovie(info, settings, files, allocator);
}

int32_t MemoryHost::RunThroughTable() {
    calls.clear();
    const ExportCallbacks& mine = info.callbacks;
    OutputInfo record{};
    CopyRecordFields(info, record);
    // An editor callback is passed only where the host has one, so a null host callback stays null
    // in the record.
    record.readVideo = mine.readVideo ? EditorReadVideo : nullptr;
    record.readAudio = mine.readAudio ? EditorReadAudio : nullptr;
    record.abortRequested = mine.abortRequested ? EditorAbortRequested : nullptr;
    record.showProgress = mine.showProgress ? EditorShowProgress : nullptr;
    record.updatePreview = mine.updatePreview ? EditorUpdatePreview : nullptr;
    editing = &mine;
    const OutputPluginTable& table = *GetOutputPluginTable();
    // The settings go in through the blob entry before output, which is the order RunThroughTable
    // promises.
    table.configSet(&settings, kConfigBlobSize);
    const int32_t result = table.output(&record);
    editing = nullptr;
    return result;
}

std::vector<uint8_t> MemoryHost::FileBytes() const {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool MemoryHost::FileExists() const { return std::ifstream(path).good(); }

int MemoryHost::Count(Callback callback) const {
    int n = 0;
    for (const CallRecord& c : calls) n += c.callback == callback;
    return n;
}

const void* MemoryHost::ReadVideo(void* user, int32_t frame) {
    MemoryHost& h = *static_cast<MemoryHost*>(user);
    // The call is logged before the null check, so a refused frame still counts.
    h.calls.push_back({Callback::Video, frame, 0});
    if (frame == h.nullPictureAtFrame) return nullptr;
    // The returned bytes live in lastPicture_, which the next call replaces.
    h.lastPicture_ = h.picture(frame);
    return h.lastPicture_.data();
}

const void* MemoryHost::ReadAudio(void* user, int32_t start, int32_t count, int32_t* delivered) {
    MemoryHost& h = *static_cast<MemoryHost*>(user);
    h.calls.push_back({Callback::Audio, start, count});
    const int32_t channels = h.info.audioChannels;
    int32_t n = 0;
    h.lastAudio_.clear();
    for (int32_t i = 0; i < count; ++i) {
        const int64_t position = static_cast<int64_t>(start) + i;
        // Reading stops at the first position outside the sound: with 100 frames, start 95 and
        // count 10 deliver 5, and a negative start delivers none.
        if (position < 0 || position >= h.info.audioSamples) break;
        for (int32_t c = 0; c < channels; ++c)
            h.lastAudio_.push_back(h.audio_[static_cast<std::size_t>(position * channels + c)]);
        ++n;
    }
    *delivered = n;
    return h.lastAudio_.data();
}

bool MemoryHost::AbortRequested(void* user) {
    MemoryHost& h = *static_cast<MemoryHost*>(user);
    // The number of earlier polls serves as the frame number, so with cancelAtFrame 3 the fourth
    // poll answers true.
    h.currentFrame_ = h.Count(Callback::Abort);
    h.calls.push_back({Callback::Abort});
    return h.currentFrame_ == h.cancelAtFrame;
}

void MemoryHost::ShowProgress(void* user, int32_t frame, int32_t frameCount) {
    static_cast<MemoryHost*>(user)->calls.push_back({Callback::Progress, frame, frameCount});
}

void MemoryHost::UpdatePreview(void* user) { static_cast<MemoryHost*>(user)->calls.push_back({Callback::Preview}); }

}  // namespace kest::testing
