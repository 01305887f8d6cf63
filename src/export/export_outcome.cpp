/*
 * Turns export outcomes and refusal reasons into the messages shown to the user, and maps each
 * outcome onto the integer returned to the host. The three functions are independent switches, and
 * a value that matches none of their cases gets a fixed fallback.
 */
#include "kest/export.h"

namespace kest {

const char* DescribeOutcome(ExportOutcome outcome) {
    switch (outcome) {
        case ExportOutcome::Completed: return "export completed";
        case ExportOutcome::Cancelled: return "export cancelled";
        case ExportOutcome::NoVideo: return "nothing to export: the source has no video";
        case ExportOutcome::Refused: return "export refused";
        case ExportOutcome::AllocationFailed: return "not enough memory for the export's buffers";
        case ExportOutcome::CreateFailed: return "the output file could not be created; check the folder and its permissions";
        case ExportOutcome::WriteFailed: return "writing the output file failed (disk full?); the file is incomplete";
        case ExportOutcome::NoPicture: return "the host delivered no picture for a frame; the file is incomplete";
    }
    // Reached only when the value matches no case, as with an integer cast into the enumeration.
    return "unknown outcome";
}

const char* DescribeRefusal(RefusalReason reason) {
    switch (reason) {
        case RefusalReason::None: return "";
        case RefusalReason::FrameCount: return "the movie has no frames";
        case RefusalReason::PictureSize: return "the picture has no width or height";
        case RefusalReason::FrameRate: return "the frame rate is not a positive fraction";
        // This matches ComputeFrameTicks, where rate * 1.01 / scale must reach 1, so 1/1.01 frames
        // a second is the lowest rate that is accepted.
        case RefusalReason::FrameRateTooLow: return "the frame rate is below 1/1.01 frames per second";
        // 65535 is the most the record's 16-bit audioLength can hold (kMaxAudioLength).
        case RefusalReason::AudioTooLarge:
            return "one frame's sound would exceed 65535 bytes; raise the frame rate or choose a smaller sound format";
        case RefusalReason::SavePath: return "the output path is missing or longer than 259 bytes";
        case RefusalReason::AudioRate: return "the sound has no sample rate";
        case RefusalReason::AudioChannels: return "the sound has no channels";
        case RefusalReason::AudioSamples: return "the sound has a negative length";
        case RefusalReason::AudioSampleBytes: return "the sound's sample frame size does not match 16-bit samples";
        case RefusalReason::MissingCallback: return "the host did not provide all of its callbacks";
    }
    return "unknown reason";
}

// Gives 1 for the three outcomes that end without error, including a cancel and a source with no
// video; a refusal and every failure give 0.
int32_t HostResult(ExportOutcome outcome) {
    switch (outcome) {
        case ExportOutcome::Completed:
        case ExportOutcome::Cancelled:
        case ExportOutcome::NoVideo:
            return 1;
        default:
            return 0;
    }
}

}  // namespace kest
