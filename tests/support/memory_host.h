// A host that lives in memory: it fills the export's source the way the
// editor does, answers the callbacks from vectors, and records every call in
// order. Each host is its own context: any number can run side by side.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kest/export.h"

namespace kest::testing {

enum class Callback { Abort, Progress, Video, Audio, Preview };

struct CallRecord {
    Callback callback;
    int32_t a = 0;  // frame index, or first sample frame
    int32_t b = 0;  // frameCount, or count of sample frames
};

// 24-bit BGR, bottom row first, rows padded to 4 bytes.
std::vector<uint8_t> FlatPicture(int32_t width, int32_t height, uint8_t blue, uint8_t green, uint8_t red);

class MemoryHost {
public:
    MemoryHost(int32_t width, int32_t height, int32_t frameCount);
    ~MemoryHost();
    MemoryHost(const MemoryHost&) = delete;
    MemoryHost& operator=(const MemoryHost&) = delete;

    // The source as the driver receives it; change fields freely before Run.
    ExportSource info{};
    // The settings the export runs with.
    OutputSettings settings = DefaultSettings();

    // Picture of each frame; defaults to flat mid grey.
    std::function<std::vector<uint8_t>(int32_t frame)> picture;
    // Host sound, interleaved 16-bit samples; enables the audio bit.
    void SetAudio(int32_t rate, int32_t channels, std::vector<int16_t> samples);

    int32_t cancelAtFrame = -1;     // abortRequested answers 1 at this frame
    int32_t nullPictureAtFrame = -1;  // readVideo answers null at this frame

    std::vector<CallRecord> calls;
    std::string path;  // the save path, a fresh file in the test's temp folder

    ExportResult Run(const FileOps& files = PlatformFileOps(), const Allocator& allocator = SystemAllocator());
    // Through the 32-bit editor's table: the settings go in through its
    // blob entry first, and the host answers the editor's context-free
    // callbacks (this host is the one the table's export calls back).
    int32_t RunThroughTable();
    std::vector<uint8_t> FileBytes() const;
    bool FileExists() const;
    int Count(Callback callback) const;

private:
    static const void* ReadVideo(void* user, int32_t frame);
    static const void* ReadAudio(void* user, int32_t start, int32_t count, int32_t* delivered);
    static bool AbortRequested(void* user);
    static void ShowProgress(void* user, int32_t frame, int32_t frameCount);
    static void UpdatePreview(void* user);

    std::vector<uint8_t> lastPicture_;
    std::vector<int16_t> audio_;
    std::vector<int16_t> lastAudio_;
    int32_t currentFrame_ = -1;
};

}  // namespace kest::testing
