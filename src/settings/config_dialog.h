// The settings dialog "CONFIG", as the 32-bit module shows it.
#pragma once

#include "kest/settings.h"

namespace kest {

// Shows the dialog owned by `parentWindow`, from the template in `instance`,
// and edits `settings` when the user confirms (opening it normalises the
// gamma to a tenth either way). True when the user pressed OK. Without a
// window system (native builds) it shows nothing and returns false.
bool EditSettingsInDialog(void* parentWindow, void* instance, OutputSettings& settings);

}  // namespace kest
