// Any input the export takes, exported in memory while it plays: the export
// core runs on a thread of its own and hands its records to the player, as
// it would write them to a file. The temporal reductions see every frame,
// since the export never skips one; only the display drops what comes late.
//
// A change of settings or a seek ends the running export and starts a new
// one at that frame, as `kest export --start` from there would. The input's
// pictures and sound from the frame on show are kept, so that a change
// restarts at once without reading the input again.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "kest/export.h"
#include "input/frame_source.h"
#include "movie/movie_sound.h"
#include "play/play_source.h"

namespace kest::tool {

class LiveExport : public PlaySource {
public:
    // `open` gives the input from its first frame, as often as a seek back
    // needs it again.
    LiveExport(std::string name, std::function<std::unique_ptr<FrameSource>()> open, const OutputSettings& settings);
    ~LiveExport() override;
    LiveExport(const LiveExport&) = delete;
    LiveExport& operator=(const LiveExport&) = delete;

    const std::string& Name() const override { return name_; }
    int64_t FrameCount() const override { return shape_.frameCount; }
    double FrameTime(int64_t frame) const override;
    int64_t FrameAt(double seconds) const override;
    std::string Describe() const override;
    Pull Next(PlayFrame& frame) override;
    void Seek(int64_t frame) override;
    void Release(int64_t frame) override { keep_ = frame; }
    std::string StopReason() const override;
    const OutputSettings* Settings() const override { return &settings_; }
    std::string ChangeSettings(const OutputSettings& settings, int64_t at) override;

    const SourceShape& Shape() const { return shape_; }
    // Notes the input gave about how it was taken (a rate chosen, a picture turned).
    std::vector<std::string> InputNotes() const { return input_->Notes(); }

    // The export's side, called on its thread through the core's callbacks.
    const uint8_t* Picture(int32_t frame);
    const int16_t* Audio(int32_t start, int32_t count);
    bool Abort() const;
    bool Deliver(const uint8_t* bytes, uint32_t count);

private:
    struct Record {
        int run;
        std::vector<uint8_t> bytes;
    };

    void Start(int64_t frame);
    void Stop();
    void Run(int64_t first, OutputSettings settings, int run);
    int64_t SampleOfFrame(int64_t frame) const;  // the input's first sample of `frame`'s sound
    // What the host hands an export that starts at frame `first`.
    ExportSource SourceFrom(int64_t first);

    std::string name_;
    std::function<std::unique_ptr<FrameSource>()> open_;
    std::unique_ptr<FrameSource> input_;
    SourceShape shape_;
    OutputSettings settings_;

    // The input as read so far: pictures [pictureFirst_, inputNext_), sound
    // samples [soundFirst_, soundNext_); only the export's thread touches
    // them while it runs.
    std::deque<std::vector<uint8_t>> pictures_;
    int64_t pictureFirst_ = 0, inputNext_ = 0;
    std::vector<int16_t> sound_;
    int64_t soundFirst_ = 0, soundNext_ = 0;
    std::atomic<int64_t> keep_{0};

    // The running export.
    std::thread thread_;
    int64_t runFirst_ = 0;  // its frame 0 in the whole movie
    int run_ = 0;
    int layoutRun_ = 0;  // the run runLayout_ describes
    std::vector<uint8_t> header_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Record> records_;
    bool stop_ = false, finished_ = false;
    std::shared_ptr<const MovieLayout> runLayout_;  // of the records in records_
    ExportResult result_;
    std::string failure_;

    // The player's side.
    int playerRun_ = -1;
    int64_t playedInRun_ = 0;
    std::shared_ptr<const MovieLayout> layout_;
    std::optional<MovieSoundDecoder> decoder_;
    std::string stopReason_;
};

}  // namespace kest::tool
