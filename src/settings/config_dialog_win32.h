// The settings dialog's procedure, shared by the 32-bit module's ANSI dialog
// and the 64-bit module's Unicode one. They differ only in how text reaches
// the controls and comes back, which each says in a DialogText.
#pragma once

#include <windows.h>

#include <string>

#include "kest/settings.h"

namespace kest {

struct DialogText {
    // Adds a row to a list (CB_ADDSTRING); `label` is code page 932.
    void (*addRow)(HWND dialog, int id, const char* label);
    // Limits the comment control and fills it with `comment`, code page 932.
    void (*putComment)(HWND dialog, const std::string& comment);
    // The comment after OK: at most 983 bytes of code page 932.
    std::string (*readComment)(HWND dialog);
    // After the record was filled from the controls: what the record's
    // comment becomes once the control has had its say (null: as read).
    void (*settleComment)(HWND dialog, OutputSettings& settings);
};

// What DialogBoxParamA/W pass as their parameter.
struct SettingsDialog {
    OutputSettings* settings;
    const DialogText* text;
};

// The dialog's procedure; ends the dialog with IDOK after OK has filled the
// record, with IDCANCEL otherwise.
INT_PTR CALLBACK SettingsDialogProc(HWND dialog, UINT message, WPARAM first, LPARAM second);

// Lets the template's trackbar class exist in hosts that never registered
// the common controls.
void RegisterDialogControls();

}  // namespace kest
