// The settings dialog "CONFIG" (the same template and procedure as the
// 32-bit module's) driven through the Unicode functions.
#pragma once

#include "kest/settings.h"

namespace kest::host2 {

enum class DialogAnswer { Confirmed, Cancelled, NotShown };

// Modal, owned by `parentWindow`; edits `settings` when the user confirms.
// NotShown leaves the reason in GetLastError.
DialogAnswer ShowUnicodeConfigDialog(void* parentWindow, OutputSettings& settings);

}  // namespace kest::host2
