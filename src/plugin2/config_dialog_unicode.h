// The settings dialog "CONFIG" (the same template as the 32-bit module's)
// driven through the Unicode functions.
#pragma once

namespace kest::host2 {

enum class DialogAnswer { Confirmed, Cancelled, NotShown };

// Modal, owned by `parentWindow`; edits the process-wide settings when the
// user confirms. NotShown leaves the reason in GetLastError.
DialogAnswer ShowUnicodeConfigDialog(void* parentWindow);

}  // namespace kest::host2
