#include <windows.h>

#include "plugin2/config_dialog_unicode.h"
#include "plugin2/wide_text.h"
#include "settings/config_dialog_ids.h"
#include "settings/config_dialog_model.h"
#include "settings/config_dialog_win32.h"

namespace kest::host2 {
namespace {

void AddRowW(HWND dialog, int id, const char* label) {
    const std::wstring wide = WideFromCp932(label, std::char_traits<char>::length(label));
    SendDlgItemMessageW(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
}

// The record keeps 983 bytes of code page 932; the control counts
// characters, so the byte limit is applied when OK reads the text back.
void PutCommentW(HWND dialog, const std::string& comment) {
    SendDlgItemMessageW(dialog, KEST_ID_COMMENT, EM_LIMITTEXT, kCommentLimit - 1, 0);
    SetDlgItemTextW(dialog, KEST_ID_COMMENT, WideFromCp932(comment.data(), comment.size()).c_str());
}

// Cut before the character that would pass 983 bytes, never inside one.
std::string ReadCommentW(HWND dialog) {
    const int length = GetWindowTextLengthW(GetDlgItem(dialog, KEST_ID_COMMENT));
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int got = GetDlgItemTextW(dialog, KEST_ID_COMMENT, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
    return Cp932FromWide(text, kCommentBytes - 1);
}

constexpr DialogText kWideText = {AddRowW, PutCommentW, ReadCommentW, nullptr};

// The template is in this module, whatever instance the host passes.
HINSTANCE ThisModule() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&AddRowW), &module);
    return module;
}

}  // namespace

DialogAnswer ShowUnicodeConfigDialog(void* parentWindow, OutputSettings& settings) {
    RegisterDialogControls();
    SettingsDialog edit = {&settings, &kWideText};
    const INT_PTR answer = DialogBoxParamW(ThisModule(), L"CONFIG", static_cast<HWND>(parentWindow),
                                           SettingsDialogProc, reinterpret_cast<LPARAM>(&edit));
    if (answer == IDOK) return DialogAnswer::Confirmed;
    return answer == IDCANCEL ? DialogAnswer::Cancelled : DialogAnswer::NotShown;
}

}  // namespace kest::host2
