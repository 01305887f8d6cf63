// Where the editor's 32-bit interface meets the export. Its entries carry no
// context, so the module keeps the one record the interface implies, the
// settings the editor stores and the dialog edits; an export's own state
// reaches the callbacks through the user pointer, the editor's record.
#include "plugin/plugin_table.h"

#include "kest/export.h"
#include "kest/version.h"
#include "settings/config_dialog.h"

namespace kest {
namespace {

OutputSettings settings = DefaultSettings();

const OutputInfo& Editor(void* user) { return *static_cast<const OutputInfo*>(user); }

const void* ReadVideo(void* user, int32_t frame) { return Editor(user).readVideo(frame, 0); }
const void* ReadAudio(void* user, int32_t start, int32_t count, int32_t* delivered) {
    return Editor(user).readAudio(start, count, delivered);
}
bool AbortRequested(void* user) { return Editor(user).abortRequested() != 0; }
void ShowProgress(void* user, int32_t frame, int32_t frameCount) { Editor(user).showProgress(frame, frameCount); }
void UpdatePreview(void* user) { Editor(user).updatePreview(); }

// The editor's record as the export's source; a callback the editor left
// out stays out, for the export to refuse.
ExportSource SourceOf(const OutputInfo& info) {
    ExportSource source{};
    CopyRecordFields(info, source);
    source.callbacks = {info.readVideo ? ReadVideo : nullptr, info.readAudio ? ReadAudio : nullptr,
                        info.abortRequested ? AbortRequested : nullptr, info.showProgress ? ShowProgress : nullptr,
                        info.updatePreview ? UpdatePreview : nullptr, const_cast<OutputInfo*>(&info)};
    return source;
}

// 1 when the export completed, was cancelled or had no video; 0 when it
// failed or was refused. The settings are copied at the call: the dialog
// and the blob entries may change the record while the export runs.
int32_t KEST_CDECL OutputMovie(OutputInfo* info) {
    if (!info) return 0;
    return HostResult(ExportMovie(SourceOf(*info), settings, PlatformFileOps()).outcome);
}

int32_t KEST_CDECL ShowConfigDialog(void* parentWindow, void* instance) {
    EditSettingsInDialog(parentWindow, instance, settings);
    return 1;
}

int32_t KEST_CDECL GetConfigBlob(void* destination) { return SettingsToBlob(settings, destination); }
int32_t KEST_CDECL SetConfigBlob(const void* source, int32_t size) { return SettingsFromBlob(settings, source, size); }

// The editor shows these texts as Shift-JIS; they are spelled out as bytes
// so that the module does not depend on the source file's encoding.
// "\x8F\x6F\x97\xCD" is "output", "\x90\xB3\x95\xFB\x89\xE6\x91\x66" is
// "square pixels".
#define KEST_OUTPUT_NAME "KEST (KEST-V3.0/4.0) \x8F\x6F\x97\xCD"

constexpr char kName[] = KEST_OUTPUT_NAME;

// Pairs of (description, pattern), each zero-terminated, and one more zero.
constexpr char kFilter[] =
    "KESTFile (*.KTD)\0*.KTD\0"
    "KESTFile\x90\xB3\x95\xFB\x89\xE6\x91\x66" " (*.KTS)\0*.KTS\0"
    "AllFile (*.*)\0*.*\0";

constexpr char kInformation[] = KEST_OUTPUT_NAME " version " KEST_VERSION " by the kest-output developers";

OutputPluginTable table = {
    0,
    kName,
    kFilter,
    kInformation,
    nullptr,
    nullptr,
    OutputMovie,
    ShowConfigDialog,
    GetConfigBlob,
    SetConfigBlob,
    {},
};

}  // namespace
}  // namespace kest

extern "C" kest::OutputPluginTable* KEST_CDECL GetOutputPluginTable() { return &kest::table; }
