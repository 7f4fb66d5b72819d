#include "panel/win32/Win32Page.h"

#include <utility>

#include "panel/win32/Win32Dialog.h"

namespace quovara {

void Win32Page::Bind(std::function<void()> initialise, std::function<void(int id)> command,
                     std::function<void()> reload) {
  initialise_ = std::move(initialise);
  command_ = std::move(command);
  reload_ = reload ? std::move(reload) : initialise_;
}

PROPSHEETPAGEW Win32Page::Sheet() {
  PROPSHEETPAGEW page{};
  page.dwSize = sizeof(page);
  page.dwFlags = PSP_DEFAULT;
  page.hInstance = GetModuleHandleW(nullptr);
  page.pszTemplate = MAKEINTRESOURCEW(resource_);
  page.pfnDlgProc = Procedure;
  page.lParam = reinterpret_cast<LPARAM>(this);
  return page;
}

void Win32Page::Reload() {
  if (initialised() && reload_) reload_();
}

int Win32Page::RunDialog(DialogLogic& dialog) {
  Win32Dialog window(dialog);
  return window.Run(GetAncestor(this->window(), GA_ROOT));
}

INT_PTR CALLBACK Win32Page::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    // The sheet hands the page its PROPSHEETPAGE, whose lParam is the page object.
    auto* page = reinterpret_cast<Win32Page*>(reinterpret_cast<PROPSHEETPAGEW*>(lParam)->lParam);
    SetWindowLongPtrW(window, DWLP_USER, reinterpret_cast<LONG_PTR>(page));
    page->Attach(window);
    page->SetUpLists(page->table_);
    if (page->initialise_) page->initialise_();
    return TRUE;
  }
  auto* page = reinterpret_cast<Win32Page*>(GetWindowLongPtrW(window, DWLP_USER));
  if (page == nullptr) return FALSE;
  if (message == WM_COMMAND && IsEvent(page->table_, LOWORD(wParam), HIWORD(wParam))) {
    if (page->command_) page->command_(LOWORD(wParam));
    return TRUE;
  }
  if (message == WM_DESTROY) page->Attach(nullptr);
  return FALSE;
}

}  // namespace quovara
