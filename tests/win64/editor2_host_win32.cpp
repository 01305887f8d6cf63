/*
 * Plays the 64-bit editor in memory: RunCase2 fills the export record, points its callbacks at
 * functions here and calls the table's output entry. The callbacks receive no context, so they
 * read the file-wide current, set up just before output and cleared right after; each appends one
 * line to the run's calls. The project-file and log tables likewise reach their Project and Log
 * through file-wide pointers that Project::Handle and Log::Handle set, so only the most recently
 * handed-out project and log are in use. RunAllCases2 runs every case and writes each call list
 * and a results file.
 */
#include "editor2_host.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace kest::wine {
namespace {

// The callbacks carry no context, as in the editor: the case being run, the
// project and the log in use are process-wide while they are.
struct Current {
    // The case being exported; null outside a run.
    const ExportCase* c = nullptr;
    std::string* calls = nullptr;
    CasePictures pictures;
    std::vector<int16_t> sound;
    // The last frame whose picture was asked for; -1 before the first, as the abort lines show.
    int32_t frame = -1;
    // Counts every picture request, including those answered with no picture.
    int32_t picturesAsked = 0;
    int32_t noPictureFrom = -1;
};
Current current;
Project* project = nullptr;

// One line per callback, e.g. "video 3 0" or "progress 5 12".
void Note(const char* what, int32_t a, int32_t b) {
    *current.calls += std::string(what) + " " + std::to_string(a) + " " + std::to_string(b) + "\n";
}

void* GetVideo(int32_t frame, uint32_t format) {
    Note("video", frame, static_cast<int32_t>(format));
    current.frame = frame;
    ++current.picturesAsked;
    // Simulates a host that fails to render from noPictureFrom on; the request is still noted and
    // counted first.
    if (current.noPictureFrom >= 0 && frame >= current.noPictureFrom) return nullptr;
    return const_cast<uint8_t*>(current.pictures.Of(*current.c, frame));
}

void* GetAudio(int32_t start, int32_t length, int32_t* read, uint32_t format) {
    Note("audio", start, length);
    // Only 16-bit PCM is what the 32-bit host delivers; anything else shows
    // as a line of its own.
    if (format != host2::kAudioPcm16) Note("audio-format", static_cast<int32_t>(format), 0);
    const int32_t total = CaseSoundLength(*current.c);
    // Clamps the request to the host's sound: with 1000 sample frames, start 990 and length 20
    // give 10, and start 1000 or a negative start gives 0.
    const int32_t n = start < 0 || start >= total ? 0 : std::clamp(length, 0, total - start);
    CaseSound(*current.c, start, n, current.sound);
    // The module may pass no count pointer.
    if (read) *read = n;
    return current.sound.data();
}

bool IsAbort() {
    const int32_t cancel = current.c->cancelAtFrame;
    // Asked before anything of a frame is written: answering true once
    // `cancel` pictures were taken leaves exactly that many records.
    const int32_t answer = cancel >= 0 && current.picturesAsked >= cancel ? 1 : 0;
    Note("abort", current.frame, answer);
    return answer != 0;
}

void RestTimeDisplay(int32_t now, int32_t total) { Note("progress", now, total); }

// Buffer-size hints are accepted and ignored.
void SetBufferSize(int32_t, int32_t) {}

// ---- the project file -------------------------------------------------

const char* GetParamString(const char* key) {
    // The call is noted before the look-up, so misses show in the list too.
    project->calls.push_back(std::string("get-string ") + key);
    const Project::Entry* e = project->Find(key);
    // Static so the returned pointer stays valid after return, until the next call; the string
    // adds the terminator the stored bytes lack.
    static std::string text;
    if (!e) return nullptr;
    text.assign(e->bytes.begin(), e->bytes.end());
    return text.c_str();
}

void SetParamString(const char* key, const char* value) {
    project->calls.push_back(std::string("set-string ") + key);
    // Stored without its terminator, which GetParamString adds back.
    project->Set(key, value, std::strlen(value));
}

bool GetParamBinary(const char* key, void* data, int32_t size) {
    project->calls.push_back(std::string("get ") + key + " " + std::to_string(size));
    const Project::Entry* e = project->Find(key);
    // Only an entry of exactly the asked size is copied; any other size, a negative one or a
    // missing key gives false and leaves data untouched.
    if (!e || size < 0 || e->bytes.size() != static_cast<std::size_t>(size)) return false;
    std::memcpy(data, e->bytes.data(), e->bytes.size());
    return true;
}

void SetParamBinary(const char* key, const void* data, int32_t size) {
    project->calls.push_back(std::string("set ") + key + " " + std::to_string(size));
    // Sizes outside 0..4096 are noted but not stored.
    if (size >= 0 && size <= 4096) project->Set(key, data, static_cast<std::size_t>(size));
}

void ClearParams() {
    project->calls.push_back("clear");
    project->entries.clear();
}

const wchar_t* GetProjectFilePath() { return nullptr; }

// Positional initialisation: the order must follow host2::ProjectFile's fields.
host2::ProjectFile projectFunctions = {GetParamString, SetParamString, GetParamBinary,
                                       SetParamBinary, ClearParams,    GetProjectFilePath};

// ---- the log ----------------------------------------------------------

Log* log = nullptr;

void LogOther(host2::LogHandle*, const wchar_t* message) { log->others.emplace_back(message); }
void LogWarn(host2::LogHandle*, const wchar_t* message) { log->warnings.emplace_back(message); }
void LogError(host2::LogHandle*, const wchar_t* message) { log->errors.emplace_back(message); }

// Five entries: the first, second and fifth go to others, the third to warnings, the fourth to
// errors.
host2::LogHandle logFunctions = {LogOther, LogOther, LogWarn, LogError, LogOther};

}  // namespace

// Set keeps keys unique, so the first match is the only one.
const Project::Entry* Project::Find(const std::string& key) const {
    for (const Entry& e : entries)
        if (e.key == key) return &e;
    return nullptr;
}

// An existing key is overwritten in place, so the entries keep their first order.
void Project::Set(const std::string& key, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (Entry& e : entries) {
        if (e.key == key) {
            e.bytes.assign(bytes, bytes + size);
            return;
        }
    }
    entries.push_back({key, std::vector<uint8_t>(bytes, bytes + size)});
}

host2::ProjectFile* Project::Handle() {
    // Every later callback goes to this project, until another Project's Handle is taken.
    project = this;
    return &projectFunctions;
}

host2::LogHandle* Log::Handle() {
    log = this;
    return &logFunctions;
}

bool WriteWholeFile(const std::wstring& path, const std::string& bytes) {
    std::FILE* f = _wfopen(path.c_str(), L"wb");
    if (!f) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose is checked as well, since buffered bytes can still fail to reach the file when it
    // closes.
    return std::fclose(f) == 0 && written;
}

std::string ReadWholeFile(const std::wstring& path) {
    std::string out;
    std::FILE* f = _wfopen(path.c_str(), L"rb");
    if (!f) return out;
    char block[65536];
    // Reads 64 KiB at a time until fread returns 0.
    for (std::size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;) out.append(block, n);
    std::fclose(f);
    return out;
}

Case2Run RunCase2(const host2::OutputPluginTable& table, const ExportCase& c, const std::wstring& path,
                  int32_t noPictureFrom) {
    Case2Run run;
    Project settings;
    // The record is stored under "settings" at its full size, the size GetParamBinary requires.
    settings.Set("settings", &c.settings, sizeof c.settings);
    run.loaded = table.loadProjectConfig(settings.Handle());

    host2::OutputInfo info{};
    // The audio flag and fields are set only for a case with host sound; audioSamples is its whole
    // length.
    info.flag = host2::kInfoVideo | (c.audioRate > 0 ? host2::kInfoAudio : 0);
    info.width = c.width;
    info.height = c.height;
    info.rate = c.rate;
    info.scale = c.scale;
    info.frameCount = c.frames;
    if (c.audioRate > 0) {
        info.audioRate = c.audioRate;
        info.audioChannels = c.audioChannels;
        info.audioSamples = CaseSoundLength(c);
    }
    // Points into path, which must outlive the output call.
    info.savePath = path.c_str();
    info.getVideo = GetVideo;
    info.getAudio = GetAudio;
    info.isAbort = IsAbort;
    info.restTimeDisplay = RestTimeDisplay;
    info.setBufferSize = SetBufferSize;
    // Reset so no cached picture or count from an earlier run carries over.
    current = Current{};
    current.c = &c;
    current.calls = &run.calls;
    current.noPictureFrom = noPictureFrom;
    run.returned = table.output(&info);
    // Cleared again so no pointer into this run's calls stays behind.
    current = Current{};
    return run;
}

int RunAllCases2(const host2::OutputPluginTable& table, const std::wstring& folder) {
    int failures = 0;
    std::string results;
    for (const ExportCase& c : ExportCases()) {
        // Each byte of the name becomes one wide character.
        const std::wstring stem = folder + L"\\" + std::wstring(c.name.begin(), c.name.end());
        const std::wstring movie = stem + L".KTD";
        // Removed first, so a movie present afterwards comes from this run.
        _wremove(movie.c_str());
        const Case2Run run = RunCase2(table, c, movie);
        // One line per case, e.g. "name loadProjectConfig 1 output 1"; the movie itself is not
        // counted among failures.
        results += c.name + " loadProjectConfig " + std::to_string(run.loaded) + " output " +
                   std::to_string(run.returned) + "\n";
        if (!WriteWholeFile(stem + L".calls", run.calls)) ++failures;
    }
    if (!WriteWholeFile(folder + L"\\results.txt", results)) ++failures;
    return failures;
}

}  // namespace kest::wine
