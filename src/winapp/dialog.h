// Dark appearance of template dialogs and of Windows' message box and About box: restyling
// of every control when a dialog opens, and the colour answers of its dialog procedure.
#pragma once

#include <windows.h>

namespace winapp {

// Restyles the dialog and all its controls; call once from WM_INITDIALOG when dark.
void DarkDialogInit(HWND dialog);
// The dialog procedure's answer to a message it does not handle itself, when dark:
// a brush for the five colour requests, FALSE for anything else.
INT_PTR DarkDialogHandleMessages(UINT msg, WPARAM wparam);

LRESULT DarkOnCtlColorDlg(HDC dc);
LRESULT DarkOnCtlColorStatic(HDC dc);
LRESULT DarkOnCtlColorStaticMsgBox(HDC dc);
LRESULT DarkOnCtlColorBtn(HDC dc);
LRESULT DarkOnCtlColorEdit(HDC dc);

// Height of the message box's button strip at 96 DPI, painted darker than its message area.
inline constexpr int MSGBOX_BOTTOM_HEIGHT = 42;

LRESULT CALLBACK DarkCheckBoxSubclassProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
LRESULT CALLBACK DarkGroupBoxSubClassProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
LRESULT CALLBACK DarkComboBoxSubclassProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
LRESULT CALLBACK DarkListViewSubClassProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
LRESULT CALLBACK DarkTabControlSubClassProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
LRESULT CALLBACK DarkDialogSubclassProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
LRESULT CALLBACK DarkMsgBoxSubclassProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);

}  // namespace winapp
