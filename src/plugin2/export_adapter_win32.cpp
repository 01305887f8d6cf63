#include <windows.h>

#include <string>

#include "plugin2/export_adapter.h"

namespace kest::host2 {
namespace {

// What the file calls need and learn, reached through the table's user pointer.
struct WideFile {
    std::wstring path;  // in the form CreateFileW takes at any length
    DWORD lastError = 0;
    uint64_t written = 0;
    // A plain file holding exactly what this export wrote, so that removing
    // it takes nothing but our own bytes; never a device such as NUL.
    bool ours = false;
};

// The host's record reaches the export's callbacks as their user pointer.
const OutputInfo& Host(void* user) { return *static_cast<const OutputInfo*>(user); }

const void* ReadVideo(void* user, int32_t frame) { return Host(user).getVideo(frame, kVideoDib24); }

const void* ReadAudio(void* user, int32_t start, int32_t count, int32_t* delivered) {
    return Host(user).getAudio(start, count, delivered, kAudioPcm16);
}

bool AbortRequested(void* user) { return Host(user).isAbort(); }

void ShowProgress(void* user, int32_t frame, int32_t frameCount) { Host(user).restTimeDisplay(frame, frameCount); }

// This host refreshes its preview by itself.
void UpdatePreview(void*) {}

// Paths beyond MAX_PATH only open with the \\?\ prefix, which in turn takes
// no relative parts and no forward slashes: the full path first.
std::wstring ExtendedPath(const wchar_t* path) {
    const DWORD needed = GetFullPathNameW(path, 0, nullptr, nullptr);
    if (needed == 0) return path;
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(path, needed, full.data(), nullptr);
    if (length == 0 || length >= needed) return path;
    full.resize(length);
    if (full.rfind(L"\\\\?\\", 0) == 0 || full.rfind(L"\\\\.\\", 0) == 0) return full;
    if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

MovieFile* Create(void* user, const char*) {
    WideFile& target = *static_cast<WideFile*>(user);
    HANDLE h = CreateFileW(target.path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        target.lastError = GetLastError();
        return nullptr;
    }
    return reinterpret_cast<MovieFile*>(h);
}

// One write; the export writes again for the rest of a short one.
uint32_t Write(void* user, MovieFile* file, const void* bytes, uint32_t count) {
    WideFile& target = *static_cast<WideFile*>(user);
    DWORD written = 0;
    if (!WriteFile(reinterpret_cast<HANDLE>(file), bytes, count, &written, nullptr)) {
        target.lastError = GetLastError();
        return 0;
    }
    // Nothing written and no error: the disk takes no more.
    if (written == 0) target.lastError = ERROR_DISK_FULL;
    target.written += written;
    return written;
}

void Close(void* user, MovieFile* file) {
    WideFile& target = *static_cast<WideFile*>(user);
    const HANDLE h = reinterpret_cast<HANDLE>(file);
    LARGE_INTEGER size{};
    target.ours = GetFileType(h) == FILE_TYPE_DISK && GetFileSizeEx(h, &size) &&
                  static_cast<uint64_t>(size.QuadPart) == target.written;
    CloseHandle(h);
}

// "", "C:", "folder\": the user chose no file.
bool NamesAFile(const wchar_t* path) {
    if (!path || !*path) return false;
    const wchar_t last = path[wcslen(path) - 1];
    return last != L'\\' && last != L'/' && last != L':';
}

// The core checks the narrow path's presence and length only; the file is
// opened from the wide path above.
constexpr char kPathStandIn[] = "savefile";

}  // namespace

HostExport ExportForHost(const OutputInfo& info, const OutputSettings& settings) {
    HostExport out;
    ExportSource& record = out.record;
    record.flags = (info.flag & kInfoVideo ? kFlagVideo : 0) | (info.flag & kInfoAudio ? kFlagAudio : 0);
    record.width = info.width;
    record.height = info.height;
    record.rate = info.rate;
    record.scale = info.scale;
    record.frameCount = info.frameCount;
    record.audioRate = info.audioRate;
    record.audioChannels = info.audioChannels;
    record.audioSamples = info.audioSamples;
    // 16-bit samples, every channel: this host's sample frame.
    record.audioSampleBytes = info.audioChannels > 0 && info.audioChannels < 0x40000000 ? info.audioChannels * 2 : 0;
    record.savePath = NamesAFile(info.savePath) ? kPathStandIn : nullptr;
    record.callbacks = {info.getVideo ? ReadVideo : nullptr, info.getAudio ? ReadAudio : nullptr,
                        info.isAbort ? AbortRequested : nullptr, info.restTimeDisplay ? ShowProgress : nullptr,
                        UpdatePreview, const_cast<OutputInfo*>(&info)};

    WideFile target;
    if (info.savePath) target.path = ExtendedPath(info.savePath);
    const FileOps files = {Create, Write, Close, &target};
    out.result = ExportMovie(record, settings, files);
    const bool fileFailed =
        out.result.outcome == ExportOutcome::CreateFailed || out.result.outcome == ExportOutcome::WriteFailed;
    out.systemError = fileFailed ? target.lastError : 0;
    // A file without one complete frame is no movie.
    const bool stoppedBeforeFirstFrame =
        (out.result.outcome == ExportOutcome::WriteFailed || out.result.outcome == ExportOutcome::NoPicture) &&
        out.result.framesWritten == 0;
    if (stoppedBeforeFirstFrame && target.ours) out.fileRemoved = DeleteFileW(target.path.c_str()) != 0;
    return out;
}

}  // namespace kest::host2
