/*
 * Builds the Japanese paragraph that the host's log shows when an export fails, from the export's
 * outcome, its record, the settings, the save path and the Windows error code. DescribeFailure
 * switches on the outcome. A refusal gets its reason's sentence from Refusal. File creation and
 * write failures name the path through MessageNamingPath, so a long path is shortened instead of
 * losing the advice at the end. A few error codes choose more specific wording, and the rest are
 * quoted by number. FittingAudioFormats tries every audio format row through PlanAudio to suggest
 * formats whose per-frame audio fits.
 */
#include "plugin2/failure_message.h"

#include <cstdio>

#include "format/movie_format.h"
#include "plugin2/log_message.h"
#include "sound/audio_format.h"

namespace kest::host2 {
namespace {

// Windows error codes that change what the user is told.
constexpr uint32_t kErrorFileNotFound = 2;
constexpr uint32_t kErrorPathNotFound = 3;
constexpr uint32_t kErrorAccessDenied = 5;
constexpr uint32_t kErrorHandleDiskFull = 39;
constexpr uint32_t kErrorDiskFull = 112;

// Every non-empty result of DescribeFailure begins with this prefix, including the ones built
// through MessageNamingPath.
constexpr char kPrefix[] = "KEST 出力: ";

// Cuts at the last backslash or slash, so "a\b\c.ktd" gives "a\b", and a bare "c.ktd" with no
// separator gives ".".
std::string FolderOf(const std::string& path) {
    const std::size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? std::string(".") : path.substr(0, cut);
}

// "29.97", "0.5", "30": at most three decimals, no trailing zeros.
std::string FrameRate(int32_t rate, int32_t scale) {
    char text[48];
    // "%.3f" rounds to three decimals before trimming. For example, 30000/1001 prints "29.970",
    // and the loop below turns it into "29.97".
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(rate) / static_cast<double>(scale));
    std::string s = text;
    while (!s.empty() && s.back() == '0') s.pop_back();
    // Drops the dot left when every decimal was zero, so "30.000" ends as "30" rather than "30.".
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

// Quotes the raw code number after the Japanese words for a Windows error.
std::string ErrorCode(uint32_t systemError) { return "Windows のエラー " + std::to_string(systemError); }

std::string Refusal(RefusalReason reason, const ExportSource& record, const OutputSettings& settings) {
    switch (reason) {
        case RefusalReason::None: break;
        case RefusalReason::FrameCount: return "出力するフレームがありません。";
        case RefusalReason::PictureSize: return "画像の幅または高さが 0 です。";
        case RefusalReason::FrameRate:
            // Quotes rate and scale as given, as "rate/scale", not as a decimal.
            return "フレームレートが正しくありません（" + std::to_string(record.rate) + "/" +
                   std::to_string(record.scale) + "）。";
        case RefusalReason::FrameRateTooLow:
            return "フレームレート " + FrameRate(record.rate, record.scale) +
                   " fps は低すぎます。KEST の動画は 1/1.01 fps（約 0.99 fps）以上が必要です。フレームレートを上げてください。";
        case RefusalReason::AudioTooLarge: {
            // The chosen format is the settings' row as SelectAudioFormat resolves it, with its
            // label compacted as in FittingAudioFormats.
            const std::string chosen = CompactLabel(SelectAudioFormat(settings.audioFormatIndex).label);
            std::string text = "フレームレート " + FrameRate(record.rate, record.scale) + " fps では、音声形式「" +
                               chosen + "」の 1 フレーム分の音声が 65535 バイトを超えます。";
            const std::string fitting = FittingAudioFormats(record);
            // When no row fits at this frame rate, the only advice left is to raise the frame
            // rate.
            if (fitting.empty()) return text + "どの音声形式でも収まらないので、フレームレートを上げてください。";
            return text + "フレームレートを上げるか、設定で次の音声形式のどれかを選んでください: " + fitting;
        }
        case RefusalReason::SavePath:
            return "保存先のファイル名が指定されていません。保存するファイルの名前を入れて、もう一度出力してください。";
        case RefusalReason::AudioRate: return "音声のサンプリングレートが 0 です。";
        case RefusalReason::AudioChannels: return "音声のチャンネル数が 0 です。";
        case RefusalReason::AudioSamples: return "音声の長さが負の値です。";
        case RefusalReason::AudioSampleBytes: return "音声のチャンネル数が多すぎます。";
        case RefusalReason::MissingCallback: return "編集ソフトから画像や音声を受け取る関数が渡されませんでした。";
    }
    // Reached for None and for any value not listed in the switch.
    return "この出力の内容は KEST の動画にできません。";
}

}  // namespace

// Skips a space only when the output already ends in one, so "A   B" becomes "A B" and a leading
// run of spaces keeps one space. `label` must be NUL-terminated.
std::string CompactLabel(const char* label) {
    std::string out;
    for (const char* c = label; *c; ++c) {
        if (*c == ' ' && !out.empty() && out.back() == ' ') continue;
        out += *c;
    }
    return out;
}

std::string FittingAudioFormats(const ExportSource& record) {
    std::string list;
    for (int32_t row = 0; row < kAudioFormatCount; ++row) {
        // A row counts as fitting when PlanAudio's largest per-frame audio byte count is at most
        // kMaxAudioLength. Rows stay in table order, which is the dialog's order.
        if (PlanAudio(record, row).maxAudioBytes > kMaxAudioLength) continue;
        // The "、" separator goes only between entries, never before the first one.
        if (!list.empty()) list += "、";
        list += CompactLabel(kAudioFormats[row].label);
    }
    return list;
}

std::string DescribeFailure(const ExportResult& result, const ExportSource& record, const OutputSettings& settings,
                            const std::string& path, uint32_t systemError, bool fileRemoved) {
    const std::string frames = std::to_string(result.framesWritten);
    // What became of the file when the export stopped part way.
    const std::string stopped = fileRemoved
                                    ? "1 フレームも書けず動画にならないので、作りかけのファイルは削除しました。"
                                    : frames + " フレームまで書いたところで止まったので、このファイルは途中までです。";
    switch (result.outcome) {
        case ExportOutcome::Completed:
        case ExportOutcome::Cancelled:
        case ExportOutcome::NoVideo:
            // These outcomes give an empty string, so nothing is logged through this path.
            return {};
        case ExportOutcome::Refused:
            return kPrefix + std::string("出力できません。") + Refusal(result.reason, record, settings);
        case ExportOutcome::AllocationFailed:
            return kPrefix + std::string("メモリーが足りないため出力できませんでした（ファイルは作っていません）。"
                                         "ほかのアプリケーションを閉じてから、もう一度出力してください。");
        case ExportOutcome::CreateFailed:
            // Both codes are read as a missing folder, and the message names FolderOf(path) rather
            // than the file.
            if (systemError == kErrorPathNotFound || systemError == kErrorFileNotFound)
                return MessageNamingPath(kPrefix + std::string("保存先のフォルダーがありません: "), FolderOf(path),
                                         " 。フォルダーを作るか、別の保存先を選んでください。");
            // Any other creation error names the whole path with its code number. Access denied
            // adds a hint that writing is not allowed or the file is in use.
            return MessageNamingPath(kPrefix + std::string("ファイルを作れませんでした: "), path,
                                     " （" + ErrorCode(systemError) +
                                         (systemError == kErrorAccessDenied
                                              ? "、書き込みが許可されていないか、使用中のファイルです"
                                              : "") +
                                         "）。別の保存先か別のファイル名を選んでください。");
        case ExportOutcome::WriteFailed:
            // Either disk-full code gets advice to free space or choose another drive, after
            // saying what became of the partial file.
            if (systemError == kErrorDiskFull || systemError == kErrorHandleDiskFull)
                return MessageNamingPath(kPrefix + std::string("ディスクがいっぱいで書き込めませんでした: "), path,
                                         " 。" + stopped + "空きを作るか別のドライブを選んで、もう一度出力してください。");
            return MessageNamingPath(kPrefix + std::string("ファイルに書き込めませんでした: "), path,
                                     " （" + ErrorCode(systemError) + "）。" + stopped);
        case ExportOutcome::NoPicture:
            // Reports the one-based number of the frame the host failed to give. After 10 written
            // frames, this is frame 11.
            return kPrefix + std::string("編集ソフトから ") + std::to_string(result.framesWritten + 1) +
                   " フレーム目の画像を受け取れませんでした。" +
                   (fileRemoved ? stopped : "ファイルは " + frames + " フレームで終わっています。");
    }
    // Reached only for an outcome value outside the listed cases.
    return kPrefix + std::string("出力に失敗しました。");
}

}  // namespace kest::host2
