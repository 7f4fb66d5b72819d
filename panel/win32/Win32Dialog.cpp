#include "panel/win32/Win32Dialog.h"

#include "panel/win32/PanelResources.h"

namespace quovara {

int Win32Dialog::TemplateOf(const WindowTable& table) {
  if (&table == &AboutDialogTable()) return IDD_ABOUT;
  if (&table == &PageExtensionDialogTable()) return IDD_PAGE_EXTENSION;
  if (&table == &DomainDialogTable()) return IDD_DOMAIN;
  if (&table == &RedirectionDialogTable()) return IDD_REDIRECTION_RULE;
  return 0;
}

int Win32Dialog::Run(HWND owner) {
  const int resource = TemplateOf(logic_.Table());
  if (resource == 0) return kRejected;
  const INT_PTR result = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(resource),
                                         owner, Procedure, reinterpret_cast<LPARAM>(this));
  return result == kAccepted ? kAccepted : kRejected;
}

void Win32Dialog::EndDialog(int result) { ::EndDialog(window(), result); }

INT_PTR CALLBACK Win32Dialog::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* dialog = reinterpret_cast<Win32Dialog*>(lParam);
    SetWindowLongPtrW(window, DWLP_USER, lParam);
    dialog->Attach(window);
    dialog->SetUpLists(dialog->logic_.Table());
    dialog->logic_.Initialise(*dialog);
    // TRUE: the system puts the focus on the first control that takes it.
    return TRUE;
  }
  auto* dialog = reinterpret_cast<Win32Dialog*>(GetWindowLongPtrW(window, DWLP_USER));
  if (dialog == nullptr) return FALSE;
  if (message == WM_COMMAND) {
    dialog->OnCommand(LOWORD(wParam), HIWORD(wParam));
    return TRUE;
  }
  return FALSE;
}

void Win32Dialog::OnCommand(int id, int code) {
  const WindowTable& table = logic_.Table();
  if (IsEvent(table, id, code)) {
    logic_.OnCommand(*this, id);
  } else if (id == IDCANCEL && table.Find(IDCANCEL) == nullptr) {
    // Escape or the title bar's close on a dialog without "&Cancel".
    EndDialog(kRejected);
  }
}

}  // namespace quovara
