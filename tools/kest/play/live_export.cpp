/*
 * Runs the export core on a thread of its own over the input and turns what it writes into records
 * the player pulls. Run calls ExportMovie with callbacks that land in Picture, Audio, Abort and,
 * through Write, Deliver. Deliver keeps a run's first write as the header and queues the later
 * ones, at most kRecordsAhead at a time. Next takes them off the queue, reads each with the run's
 * layout and decodes its sound. Start and Stop bracket every run, and ChangeSettings and Seek each
 * stop one and start another at a frame. The input read so far is cached and trimmed below keep_,
 * so a restart from there needs no second read.
 */
#include "play/live_export.h"

#include <algorithm>
#include <cstring>

#include "commands/settings_options.h"
#include "commands/tool_error.h"
#include "format/movie_format.h"
#include "sound/audio_format.h"

namespace kest::tool {
namespace {

// Records the export may run ahead of the player: enough to ride out a slow
// picture, few enough that a change of settings shows at once.
constexpr std::size_t kRecordsAhead = 4;

// Every callback's user pointer is the LiveExport that SourceFrom passed in.
LiveExport& Live(void* user) { return *static_cast<LiveExport*>(user); }

const void* ReadVideo(void* user, int32_t frame) { return Live(user).Picture(frame); }

const void* ReadAudio(void* user, int32_t start, int32_t count, int32_t* delivered) {
    // The whole count is reported, since Audio reads the input until it holds every sample asked
    // for.
    if (delivered) *delivered = count;
    return Live(user).Audio(start, count);
}

bool AbortRequested(void* user) { return Live(user).Abort(); }
void ShowProgress(void*, int32_t, int32_t) {}
void UpdatePreview(void*) {}

// One static object whose address serves only as a non-null file handle; Write and Close ignore
// it.
struct LiveFile {};  // what create hands back: the bytes go to the player
LiveFile theFile;

kest::MovieFile* Create(void*, const char*) { return reinterpret_cast<kest::MovieFile*>(&theFile); }
uint32_t Write(void* user, kest::MovieFile*, const void* bytes, uint32_t count) {
    // A refusal from Deliver, which happens once the run is being stopped, shows up here as zero
    // bytes written.
    return Live(user).Deliver(static_cast<const uint8_t*>(bytes), count) ? count : 0;
}
void Close(void*, kest::MovieFile*) {}

std::size_t PictureBytes(const SourceShape& shape) {
    // Rows of 3 bytes a pixel, rounded up to a multiple of 4: width 101 gives 303, then 306 & ~3 =
    // 304 bytes a row.
    return static_cast<std::size_t>((shape.width * 3 + 3) & ~3) * static_cast<std::size_t>(shape.height);
}

}  // namespace

LiveExport::LiveExport(std::string name, std::function<std::unique_ptr<FrameSource>()> open, const OutputSettings& settings)
    : name_(std::move(name)), open_(std::move(open)), input_(open_()), shape_(input_->Shape()), settings_(settings) {
    // Checks the settings and starts the first run at frame 0; Stop does nothing here, as no
    // thread exists yet.
    const std::string why = ChangeSettings(settings, 0);
    if (!why.empty()) throw ToolError("export refused: " + why);
}

LiveExport::~LiveExport() { Stop(); }

double LiveExport::FrameTime(int64_t frame) const {
    // At rate 30000 and scale 1001, frame 30 starts at 30 × 1001 / 30000 = 1.001 s.
    return static_cast<double>(frame) * shape_.scale / shape_.rate;
}

int64_t LiveExport::FrameAt(double seconds) const {
    // The 1e-9 keeps a time that is exactly a frame's start, computed as 2.9999999, from
    // truncating to the frame before.
    const auto frame = static_cast<int64_t>(std::max(0.0, seconds) * shape_.rate / shape_.scale + 1e-9);
    return std::clamp<int64_t>(frame, 0, FrameCount() - 1);
}

std::string LiveExport::Describe() const {
    const MovieGeometry g = ComputeGeometry(shape_.width, shape_.height, settings_);
    char gamma[16];
    std::snprintf(gamma, sizeof gamma, "%.1f", settings_.gamma);
    const bool h = settings_.centerHorizontally, v = settings_.centerVertically;
    return std::to_string(g.width) + " x " + std::to_string(g.height) + ", " + ReduceModeName(settings_.reduceMode) +
           ", gamma " + gamma + "\n" + (settings_.useIntensityBit ? "intensity bit, " : "") +
           (h && v ? "centred, " : h ? "centred across, " : v ? "centred down, " : "") + "lines " +
           LineSpacingName(settings_.lineSpacing) + "\n" +
           (shape_.hasAudio ? SelectAudioFormat(settings_.audioFormatIndex).label : "no sound");
}

int64_t LiveExport::SampleOfFrame(int64_t frame) const {
    // Where a range starting at this frame's time begins in the sound.
    return frame * shape_.scale * shape_.audioRate / shape_.rate;
}

ExportSource LiveExport::SourceFrom(int64_t first) {
    // The export sees only the frames from `first` on, and only the sound from that frame's first
    // sample, never less than zero.
    ExportSource source = VideoSource(shape_.width, shape_.height, shape_.rate, shape_.scale,
                                      static_cast<int32_t>(FrameCount() - first), "-",
                                      {ReadVideo, ReadAudio, AbortRequested, ShowProgress, UpdatePreview, this});
    if (shape_.hasAudio)
        AddSourceSound(source, shape_.audioRate, shape_.audioChannels,
                       static_cast<int32_t>(std::max<int64_t>(0, shape_.audioSamples - SampleOfFrame(first))));
    return source;
}

std::string LiveExport::ChangeSettings(const OutputSettings& settings, int64_t at) {
    at = std::clamp<int64_t>(at, 0, FrameCount() - 1);
    // The check comes before Stop, so refused settings leave the running export and settings_ as
    // they were.
    const RefusalReason why = CheckExportable(SourceFrom(at), settings);
    if (why != RefusalReason::None) return DescribeRefusal(why);
    Stop();
    settings_ = settings;
    Start(at);
    return {};
}

void LiveExport::Seek(int64_t frame) {
    frame = std::clamp<int64_t>(frame, 0, FrameCount() - 1);
    // Gone from what is kept: the input again from its start, opened before
    // the running export ends, so that a failure leaves it running.
    std::unique_ptr<FrameSource> reopened = frame < pictureFirst_ ? open_() : nullptr;
    Stop();
    if (reopened) {
        input_ = std::move(reopened);
        pictures_.clear();
        sound_.clear();
        // A reopened input starts at frame 0 again, so every cached range restarts there.
        pictureFirst_ = inputNext_ = soundFirst_ = soundNext_ = 0;
    }
    // Raising keep_ lets the next run's reads drop what lies before the seek.
    keep_ = frame;
    Start(frame);
}

void LiveExport::Start(int64_t frame) {
    runFirst_ = frame;
    // A new run number tags this run's records, forces Deliver to build a new layout and tells
    // Next to reset its decoder.
    ++run_;
    stop_ = finished_ = false;
    records_.clear();
    // With header_ empty, the new run's first write is taken as its movie header.
    header_.clear();
    failure_.clear();
    // settings_ is passed by value, so the thread keeps its own copy.
    thread_ = std::thread(&LiveExport::Run, this, frame, settings_, run_);
}

void LiveExport::Stop() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // stop_ is set under the lock because Deliver waits on it and Abort reads it from the
        // export's thread.
        stop_ = true;
    }
    // Wakes a Deliver blocked on a full queue, so the thread can return and be joined.
    changed_.notify_all();
    thread_.join();
    // Drops records of the stopped run that the player never took.
    records_.clear();
}

void LiveExport::Run(int64_t first, OutputSettings settings, int run) {
    const ExportSource source = SourceFrom(first);
    const FileOps files{Create, Write, Close, this};
    ExportResult result;
    std::string failure;
    try {
        result = ExportMovie(source, settings, files);
        // An export that returns may still have had the input fail; its reason becomes the run's
        // failure.
        failure = input_->Failure();
    } catch (const std::bad_alloc&) {
        result.outcome = ExportOutcome::AllocationFailed;
    } catch (const std::exception& e) {
        // The input's reader says why in the tool's words (a ToolError).
        result.outcome = ExportOutcome::NoPicture;
        failure = e.what();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Results are kept only for the run that is still current.
    if (run == run_) {
        result_ = result;
        failure_ = failure;
        finished_ = true;
    }
    changed_.notify_all();
}

const uint8_t* LiveExport::Picture(int32_t frame) {
    // `frame` counts from the run's start, so it is shifted to the whole movie.
    const int64_t wanted = runFirst_ + frame;
    const std::size_t bytes = PictureBytes(shape_);
    // The input is read strictly forward. Each picture is copied before the next read, and
    // pictures below the kept frame are skipped.
    while (inputNext_ <= wanted) {
        const uint8_t* picture = input_->Picture(static_cast<int32_t>(inputNext_));
        if (!input_->Failure().empty()) return nullptr;
        // Pictures before the one on show are not needed again, nor those a
        // seek skips.
        const int64_t keep = std::min<int64_t>(keep_, wanted);
        while (!pictures_.empty() && pictureFirst_ < keep) pictures_.pop_front(), ++pictureFirst_;
        if (inputNext_ >= keep) {
            if (pictures_.empty()) pictureFirst_ = inputNext_;
            pictures_.emplace_back(picture, picture + bytes);
        }
        ++inputNext_;
        if (Abort()) return nullptr;
    }
    return pictures_[static_cast<std::size_t>(wanted - pictureFirst_)].data();
}

const int16_t* LiveExport::Audio(int32_t start, int32_t count) {
    const int64_t channels = shape_.audioChannels;
    // Sample positions are per channel; `channels` scales them to indexes into sound_.
    const int64_t from = SampleOfFrame(runFirst_) + start, to = from + count;
    // Sound before the frame on show is not needed again.
    const int64_t keep = std::min(SampleOfFrame(keep_), from);
    // The drop is capped at soundNext_ because nothing past it is held.
    if (keep > soundFirst_ && !sound_.empty()) {
        const int64_t drop = std::min(keep, soundNext_) - soundFirst_;
        sound_.erase(sound_.begin(), sound_.begin() + drop * channels);
        soundFirst_ += drop;
    }
    while (soundNext_ < to) {
        // At most 65536 samples a channel per read from the input.
        const auto chunk = static_cast<int32_t>(std::min<int64_t>(to - soundNext_, 65536));
        const int16_t* samples = input_->Audio(static_cast<int32_t>(soundNext_), chunk);
        if (soundNext_ + chunk > keep) {
            // The part of a chunk below the kept sample is never stored.
            const int64_t skip = std::max<int64_t>(0, keep - soundNext_);
            if (sound_.empty()) soundFirst_ = soundNext_ + skip;
            sound_.insert(sound_.end(), samples + skip * channels, samples + chunk * channels);
        }
        soundNext_ += chunk;
    }
    // Points into sound_. It is valid only until the next call, which may erase from sound_ or
    // grow it.
    return sound_.data() + (from - soundFirst_) * channels;
}

bool LiveExport::Abort() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Also true once the input reports a failure, so Picture stops reading.
    return stop_ || !input_->Failure().empty();
}

bool LiveExport::Deliver(const uint8_t* bytes, uint32_t count) {
    if (header_.empty()) {
        header_.assign(bytes, bytes + count);
        return true;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    // Once per run, at its first record, the layout is built from the header plus that record's
    // frame header.
    if (layoutRun_ != run_) {
        // The layout the header and the first frame header give, for every
        // record of this run.
        std::vector<uint8_t> head = header_;
        head.insert(head.end(), bytes, bytes + std::min<uint32_t>(count, kFrameHeaderSize));
        const auto frames = static_cast<uint64_t>(FrameCount() - runFirst_);
        runLayout_ = std::make_shared<MovieLayout>(
            InspectMovieHead(head.data(), head.size(), kMovieHeaderSize + frames * count).layout);
        layoutRun_ = run_;
    }
    // Holds the export back while kRecordsAhead records wait, unless a stop is asked for.
    changed_.wait(lock, [&] { return stop_ || records_.size() < kRecordsAhead; });
    // False makes Write report zero bytes to the core.
    if (stop_) return false;
    records_.push_back({run_, std::vector<uint8_t>(bytes, bytes + count)});
    changed_.notify_all();
    return true;
}

Pull LiveExport::Next(PlayFrame& out) {
    Record record;
    std::shared_ptr<const MovieLayout> layout;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (records_.empty()) {
            // The queue is empty but the run goes on: the next record is still being made.
            if (!finished_) return Pull::Wait;
            // The reason is set only once, from the input's failure if there is one, else from the
            // outcome.
            if (result_.outcome != ExportOutcome::Completed && stopReason_.empty())
                stopReason_ = !failure_.empty() ? failure_ : std::string("the export stopped: ") + DescribeOutcome(result_.outcome);
            return Pull::End;
        }
        record = std::move(records_.front());
        records_.pop_front();
        layout = runLayout_;
    }
    // A record was taken off the queue, so a Deliver waiting for room may go on.
    changed_.notify_all();
    if (record.run != playerRun_) {
        // A new export: its own layout and a decoder from the first code, as
        // the player would start a new movie.
        playerRun_ = record.run;
        layout_ = layout;
        playedInRun_ = 0;
        decoder_.reset();
        // A layout without sound gets no decoder, and frames then carry no sound.
        if (layout_->audioCode != 0 && layout_->audioFormatIndex >= 0) decoder_.emplace(*layout_, name_, AdpcmDecoding::Player);
    }
    // The frame's index in the whole movie: the run's start plus the frames played in this run.
    out.index = runFirst_ + playedInRun_++;
    out.layout = layout_;
    out.record = std::move(record.bytes);
    std::string why;
    if (!ReadMovieRecord(*layout_, out.record.data(), out.record.size(), 0, out.frame, why))
        throw ToolError("the export made a record the player cannot read: " + why);
    out.sound.clear();
    out.soundRate = decoder_ ? decoder_->Rate() : 0;
    out.soundChannels = decoder_ ? decoder_->Channels() : 0;
    if (decoder_) decoder_->Decode(out.frame, out.sound);
    return Pull::Frame;
}

std::string LiveExport::StopReason() const { return stopReason_; }

}  // namespace kest::tool
