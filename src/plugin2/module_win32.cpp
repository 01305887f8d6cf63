// The module's exports for the editor's 64-bit generation: the table, and
// the two handles the host gives before it uses the plug-in.
#include <windows.h>

#include <string>

#include "plugin2/config_dialog_unicode.h"
#include "plugin2/config_summary.h"
#include "plugin2/default_settings.h"
#include "plugin2/export_adapter.h"
#include "plugin2/failure_message.h"
#include "plugin2/host2_records.h"
#include "plugin2/log_message.h"
#include "plugin2/wide_text.h"
#include "kest/settings.h"
#include "kest/version.h"

namespace kest::host2 {
namespace {

constexpr char kProjectKey[] = "settings";

// The host's entries carry no context, so what they share lives here: the
// one record of the module, as its interface implies.
struct Module {
    OutputSettings settings = DefaultSettings();
    LogHandle* logger = nullptr;
    // Empty until the host names its application-data folder: no defaults file.
    std::wstring defaultsFile;
    std::wstring configText;  // what configText last returned
};
Module plugin;

void Log(void (*LogHandle::*level)(LogHandle*, const wchar_t*), const std::string& utf8) {
    LogHandle* logger = plugin.logger;
    if (logger && logger->*level) (logger->*level)(logger, WideFromUtf8(utf8).c_str());
}

bool Output(OutputInfo* info) {
    if (!info) return false;
    // A copy taken at the call: the dialog editing the record meanwhile does
    // not reach this export.
    const OutputSettings settings = plugin.settings;
    const HostExport run = ExportForHost(*info, settings);
    // The host counts this as done; the user should still know why there
    // is no file.
    if (run.result.outcome == ExportOutcome::NoVideo)
        Log(&LogHandle::warn, "KEST 出力: 映像のない出力なので、ファイルは作りませんでした。");
    if (HostResult(run.result.outcome)) return true;
    const std::string path = info->savePath ? Utf8FromWide(info->savePath) : std::string();
    Log(&LogHandle::error, DescribeFailure(run.result, run.record, settings, path, run.systemError, run.fileRemoved));
    return false;
}

// A cancel is no failure, and a host may show an error for false: true then
// too, with the settings as they were before the dialog opened (it
// normalises the gamma as it opens).
bool Config(void* parentWindow, void*) {
    const OutputSettings before = plugin.settings;
    const DialogAnswer answer = ShowUnicodeConfigDialog(parentWindow, plugin.settings);
    if (answer != DialogAnswer::Confirmed) {
        const DWORD error = GetLastError();
        plugin.settings = before;
        if (answer == DialogAnswer::Cancelled) return true;
        Log(&LogHandle::error, "KEST 出力: 設定ダイアログを開けませんでした（Windows のエラー " + std::to_string(error) +
                                   "）。編集ソフトを起動し直して、もう一度開いてください。");
        return false;
    }
    const std::wstring& defaultsFile = plugin.defaultsFile;
    if (!defaultsFile.empty()) {
        if (const uint32_t error = SaveDefaultSettings(defaultsFile, plugin.settings)) {
            Log(&LogHandle::warn,
                MessageNamingPath("KEST 出力: 設定を新しいプロジェクトの既定値として保存できませんでした: ",
                                  Utf8FromWide(defaultsFile),
                                  " （Windows のエラー " + std::to_string(error) + "）。この設定はプロジェクトには保存されます。"));
        }
    }
    return true;
}

const wchar_t* ConfigText() {
    plugin.configText = WideFromUtf8(ConfigSummary(plugin.settings));
    return plugin.configText.c_str();
}

// A project without our record, or with one of another size, keeps the
// settings as they are.
bool LoadProjectConfig(ProjectFile* project) {
    if (!project || !project->getParamBinary) return false;
    OutputSettings read;
    if (project->getParamBinary(kProjectKey, &read, kConfigBlobSize)) plugin.settings = read;
    return true;
}

bool SaveProjectConfig(ProjectFile* project) {
    if (!project || !project->setParamBinary) return false;
    project->setParamBinary(kProjectKey, &plugin.settings, kConfigBlobSize);
    return true;
}

// The host shows these as they are: "KEST (KEST-V3.0/4.0) 出力", "正方画素".
#define KEST_OUTPUT_NAME L"KEST (KEST-V3.0/4.0) \u51FA\u529B"

constexpr wchar_t kFilter[] =
    L"KESTFile (*.KTD)\0*.KTD\0"
    L"KESTFile\u6B63\u65B9\u753B\u7D20 (*.KTS)\0*.KTS\0"
    L"AllFile (*.*)\0*.*\0";

OutputPluginTable table = {
    kTableVideo | kTableAudio | kTableProjectSettings,
    KEST_OUTPUT_NAME,
    kFilter,
    KEST_OUTPUT_NAME L" version " KEST_VERSION_WIDE L" (64-bit) by the kest-output developers",
    Output,
    Config,
    ConfigText,
    LoadProjectConfig,
    SaveProjectConfig,
};

}  // namespace
}  // namespace kest::host2

extern "C" {

kest::host2::OutputPluginTable* GetOutputPluginTable() { return &kest::host2::table; }

void InitializeLogger(kest::host2::LogHandle* logger) { kest::host2::plugin.logger = logger; }

// The defaults file is read once, here: a missing or damaged one leaves the
// module's own defaults. One left where earlier versions kept it moves
// beside the module.
void InitializeConfig(kest::host2::ConfigHandle* config) {
    using namespace kest::host2;
    plugin.defaultsFile.clear();
    if (!config || !config->appDataPath || !*config->appDataPath) return;
    plugin.defaultsFile = DefaultSettingsFile(config->appDataPath);
    AdoptDefaultSettings(plugin.defaultsFile, FormerDefaultSettingsFile(config->appDataPath), plugin.settings);
}

}
