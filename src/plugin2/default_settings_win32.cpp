/*
 * Finds, reads, moves and writes the defaults file. Paths are built by joining a folder and a
 * name. A load takes a file only when it is exactly one record long. Adoption moves a file from
 * the former place once. A save writes a temporary file and then renames it over the target.
 */
#include <windows.h>

#include "plugin2/default_settings.h"

namespace kest::host2 {

namespace {

constexpr wchar_t kFileName[] = L"kest_output.settings";

std::wstring InFolder(const std::wstring& folder, const wchar_t* name) {
    std::wstring file = folder;
    // A separator is added only to a folder that is not empty and lacks one, so "C:\a" and "C:\a\"
    // both give "C:\a\Plugin", and an empty folder gives the bare name.
    if (!file.empty() && file.back() != L'\\' && file.back() != L'/') file += L'\\';
    return file + name;
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

std::wstring DefaultSettingsFile(const std::wstring& appDataFolder) {
    return InFolder(InFolder(appDataFolder, L"Plugin"), kFileName);
}

std::wstring FormerDefaultSettingsFile(const std::wstring& appDataFolder) { return InFolder(appDataFolder, kFileName); }

bool LoadDefaultSettings(const std::wstring& file, OutputSettings& settings) {
    HANDLE h = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    OutputSettings read;
    LARGE_INTEGER size{};
    DWORD got = 0;
    // The size is checked before the read, so a longer or shorter file is refused; the record is
    // read into a local and copied out only when it is whole.
    const bool whole = GetFileSizeEx(h, &size) && size.QuadPart == kConfigBlobSize &&
                       ReadFile(h, &read, sizeof read, &got, nullptr) && got == sizeof read;
    CloseHandle(h);
    if (whole) settings = read;
    return whole;
}

bool AdoptDefaultSettings(const std::wstring& file, const std::wstring& formerFile, OutputSettings& settings) {
    // When the new file exists, or there is no former one, nothing is moved and the result is the
    // new file's load.
    if (Exists(file) || !Exists(formerFile)) return LoadDefaultSettings(file, settings);
    // Without replacing: a file that appeared at the new place meanwhile wins.
    if (MoveFileExW(formerFile.c_str(), file.c_str(), MOVEFILE_WRITE_THROUGH)) return LoadDefaultSettings(file, settings);
    return LoadDefaultSettings(formerFile, settings);
}

uint32_t SaveDefaultSettings(const std::wstring& file, const OutputSettings& settings) {
    const std::size_t cut = file.find_last_of(L"\\/");
    if (cut != std::wstring::npos && cut > 0) {
        const std::wstring folder = file.substr(0, cut);
        if (!Exists(folder) && !CreateDirectoryW(folder.c_str(), nullptr)) {
            const DWORD error = GetLastError();
            // The folder may appear between the check and the create, so that error counts as
            // success.
            if (error != ERROR_ALREADY_EXISTS) return error;
        }
    }
    const std::wstring temporary = file + L".new";
    HANDLE h = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return GetLastError();
    DWORD written = 0;
    bool ok = WriteFile(h, &settings, sizeof settings, &written, nullptr) && written == sizeof settings &&
              FlushFileBuffers(h);
    DWORD error = ok ? 0 : GetLastError();
    if (!CloseHandle(h) && ok) ok = false, error = GetLastError();
    if (ok && !MoveFileExW(temporary.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ok = false;
        error = GetLastError();
    }
    if (!ok) DeleteFileW(temporary.c_str());
    // A failure that left error at 0 still reports ERROR_WRITE_FAULT, so 0 only ever means
    // success.
    return ok ? 0 : (error ? error : ERROR_WRITE_FAULT);
}

}  // namespace kest::host2
