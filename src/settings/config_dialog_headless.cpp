#include "settings/config_dialog.h"

namespace kest {

// Native builds have no dialog: the tools set the settings through the blob.
bool EditSettingsInDialog(void*, void*, OutputSettings&) { return false; }

}  // namespace kest
