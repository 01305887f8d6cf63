#include "settings/config_dialog_win32.h"

#include <commctrl.h>

#include "settings/config_dialog.h"
#include "settings/config_dialog_ids.h"
#include "settings/config_dialog_model.h"
#include "sound/audio_format.h"

namespace kest {
namespace {

// Numbers only: neither the A nor the W form differs for these.
LRESULT Send(HWND dialog, int id, UINT message, WPARAM first, LPARAM second) {
    return SendMessageW(GetDlgItem(dialog, id), message, first, second);
}

// Any nonzero answer counts as checked.
bool IsChecked(HWND dialog, int id) { return Send(dialog, id, BM_GETCHECK, 0, 0) != 0; }

void SetChecked(HWND dialog, int id, bool checked) { Send(dialog, id, BM_SETCHECK, checked ? 1 : 0, 0); }

void UpdateGammaLabel(HWND dialog) {
    const auto position = static_cast<int32_t>(Send(dialog, KEST_ID_GAMMA, TBM_GETPOS, 0, 0));
    const auto text = GammaLabelText(position);
    SetDlgItemTextA(dialog, KEST_ID_GAMMA_LABEL, text.data());  // digits, a dot and a space
}

void InitialiseDialog(HWND dialog, const SettingsDialog& edit) {
    const DialogControls controls = InitialiseControls(*edit.settings);

    for (int i = 0; i < kReduceModeButtons; ++i) {
        if (controls.reduceModeChecked[i]) SetChecked(dialog, KEST_ID_REDUCE_MODE_FIRST + i, true);
    }

    // One tick per tenth; arrow keys, Page Up/Down and clicks beside the
    // thumb all move by one.
    Send(dialog, KEST_ID_GAMMA, TBM_SETRANGE, TRUE, MAKELPARAM(kGammaPositionMin, kGammaPositionMax));
    Send(dialog, KEST_ID_GAMMA, TBM_SETTICFREQ, 1, 0);
    Send(dialog, KEST_ID_GAMMA, TBM_SETPAGESIZE, 0, 1);
    Send(dialog, KEST_ID_GAMMA, TBM_SETPOS, TRUE, controls.gammaPosition);
    UpdateGammaLabel(dialog);

    for (int i = 0; i < kLineSpacingButtons; ++i) {
        if (controls.lineSpacingChecked[i]) SetChecked(dialog, KEST_ID_LINE_SPACING_FIRST + i, true);
    }

    SetChecked(dialog, KEST_ID_CENTER_HORIZONTALLY, controls.centerHorizontally);
    SetChecked(dialog, KEST_ID_CENTER_VERTICALLY, controls.centerVertically);
    SetChecked(dialog, KEST_ID_USE_INTENSITY_BIT, controls.useIntensityBit);

    // Unsorted, so that a position in the list is a row of the table; -1
    // leaves no selection.
    for (const AudioFormat& format : kAudioFormats) edit.text->addRow(dialog, KEST_ID_AUDIO_FORMAT, format.label);
    Send(dialog, KEST_ID_AUDIO_FORMAT, CB_SETCURSEL, static_cast<WPARAM>(controls.audioSelection), 0);

    edit.text->putComment(dialog, controls.comment);
}

void ReadBackDialog(HWND dialog, const SettingsDialog& edit) {
    DialogControls controls{};
    // The last colour-reduction button is never asked: read-back takes it
    // when none of the others is checked.
    for (int i = 0; i < kReduceModeButtons - 1; ++i) {
        controls.reduceModeChecked[i] = IsChecked(dialog, KEST_ID_REDUCE_MODE_FIRST + i);
    }
    controls.gammaPosition = static_cast<int32_t>(Send(dialog, KEST_ID_GAMMA, TBM_GETPOS, 0, 0));
    for (int i = 0; i < kLineSpacingButtons; ++i) {
        controls.lineSpacingChecked[i] = IsChecked(dialog, KEST_ID_LINE_SPACING_FIRST + i);
    }
    controls.centerHorizontally = IsChecked(dialog, KEST_ID_CENTER_HORIZONTALLY);
    controls.centerVertically = IsChecked(dialog, KEST_ID_CENTER_VERTICALLY);
    controls.useIntensityBit = IsChecked(dialog, KEST_ID_USE_INTENSITY_BIT);
    // CB_ERR (-1) when nothing is selected.
    controls.audioSelection = static_cast<int32_t>(Send(dialog, KEST_ID_AUDIO_FORMAT, CB_GETCURSEL, 0, 0));
    controls.comment = edit.text->readComment(dialog);

    ReadBackControls(controls, *edit.settings);
    if (edit.text->settleComment) edit.text->settleComment(dialog, *edit.settings);
}

// The ANSI controls hold the record's code page as it is.
void AddRowA(HWND dialog, int id, const char* label) {
    SendDlgItemMessageA(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label));
}

void PutCommentA(HWND dialog, const std::string& comment) {
    SendDlgItemMessageA(dialog, KEST_ID_COMMENT, EM_LIMITTEXT, kCommentLimit, 0);
    SetDlgItemTextA(dialog, KEST_ID_COMMENT, comment.c_str());
}

// The control's text, read with the limit: at most 983 bytes and a zero.
std::string ReadCommentA(HWND dialog) {
    char text[kCommentBytes] = {};
    GetDlgItemTextA(dialog, KEST_ID_COMMENT, text, kCommentLimit);
    return text;
}

// The cut text goes back into the control and is read once more, so the
// record holds the control's own reading of it (a cut inside a double-byte
// character is the control's to resolve).
void SettleCommentA(HWND dialog, OutputSettings& settings) {
    SetDlgItemTextA(dialog, KEST_ID_COMMENT, settings.comment);
    GetDlgItemTextA(dialog, KEST_ID_COMMENT, settings.comment, kCommentLimit);
}

constexpr DialogText kAnsiText = {AddRowA, PutCommentA, ReadCommentA, SettleCommentA};

}  // namespace

INT_PTR CALLBACK SettingsDialogProc(HWND dialog, UINT message, WPARAM first, LPARAM second) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(dialog, DWLP_USER, second);
        InitialiseDialog(dialog, *reinterpret_cast<const SettingsDialog*>(second));
        return 1;  // focus to the first tab stop, the trackbar
    }
    // Null for the few messages before WM_INITDIALOG.
    const auto* edit = reinterpret_cast<const SettingsDialog*>(GetWindowLongPtrW(dialog, DWLP_USER));
    if (!edit) return 0;
    switch (message) {
    case WM_COMMAND:
        // The control id only, never the notification code.
        switch (LOWORD(first)) {
        case IDOK:
            ReadBackDialog(dialog, *edit);
            EndDialog(dialog, IDOK);
            break;
        case IDCANCEL:  // also Esc and the close box
            EndDialog(dialog, IDCANCEL);
            break;
        default:
            break;
        }
        return 0;
    case WM_HSCROLL:  // only the trackbar sends it
        UpdateGammaLabel(dialog);
        return 0;
    default:
        return 0;
    }
}

void RegisterDialogControls() {
    INITCOMMONCONTROLSEX classes = {sizeof classes, ICC_BAR_CLASSES};
    InitCommonControlsEx(&classes);
}

bool EditSettingsInDialog(void* parentWindow, void* instance, OutputSettings& settings) {
    RegisterDialogControls();
    SettingsDialog edit = {&settings, &kAnsiText};
    return DialogBoxParamA(static_cast<HINSTANCE>(instance), "CONFIG", static_cast<HWND>(parentWindow),
                           SettingsDialogProc, reinterpret_cast<LPARAM>(&edit)) == IDOK;
}

}  // namespace kest
