// The settings a new project starts with: the last ones the user confirmed
// in the dialog, kept in a file of the plug-in's own (the 1016-byte record
// as it is).
#pragma once

#include <cstdint>
#include <string>

#include "kest/settings.h"

namespace kest::host2 {

// Beside the module, in the Plugin folder under the host's application-data
// folder, where the package puts it: the file stays with the plug-in.
std::wstring DefaultSettingsFile(const std::wstring& appDataFolder);

// Where earlier versions kept it: the application-data folder itself.
std::wstring FormerDefaultSettingsFile(const std::wstring& appDataFolder);

// False, leaving `settings` alone, when the file is missing, unreadable or
// not exactly one record long.
bool LoadDefaultSettings(const std::wstring& file, OutputSettings& settings);

// The start of a session: reads `file`; when there is none but `formerFile`
// exists, moves that one to `file` first, so that it is taken from the old
// place this once (and read where it lies if it cannot be moved). False as
// LoadDefaultSettings.
bool AdoptDefaultSettings(const std::wstring& file, const std::wstring& formerFile, OutputSettings& settings);

// Writes a temporary file beside `file` and renames it over `file`, so that
// the old defaults stay whole until the new ones are; makes the folder
// holding `file` when it is missing (one level). 0 on success, else the
// Windows error.
uint32_t SaveDefaultSettings(const std::wstring& file, const OutputSettings& settings);

}  // namespace kest::host2
