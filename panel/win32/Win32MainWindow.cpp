#include "panel/win32/Win32MainWindow.h"

#include <commctrl.h>

#include <algorithm>
#include <string>

#include "panel/win32/PanelResources.h"
#include "panel/win32/Win32Banner.h"
#include "panel/win32/Win32Dialog.h"

namespace quovara {
namespace {

constexpr int kIdBanner = 1055;

// Where the sheet stands in the window's client area, and its margin to the edges.
constexpr int kSheetX = 8;
constexpr int kSheetY = 80;
constexpr int kMargin = 8;

// The property sheet's own buttons (OK, Cancel, Apply, Help), which a sheet inside a
// window does not show.
constexpr int kSheetButtons[] = {IDOK, IDCANCEL, 0x3021, IDHELP};

// `child`'s rectangle in its parent's client coordinates.
RECT ChildRect(HWND child) {
  RECT rect{};
  GetWindowRect(child, &rect);
  MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

void MoveBy(HWND child, int dx, int dy) {
  const RECT rect = ChildRect(child);
  SetWindowPos(child, nullptr, rect.left + dx, rect.top + dy, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The point size of the pages' font ("MS Shell Dlg" at 9 points, as the window's).
constexpr WORD kPagePointSize = 9;

// The word after the menu, class or title field of a dialog template that starts at
// `field`: 0x0000 is an empty field, 0xFFFF is followed by an ordinal, else a string.
WORD* SkipField(WORD* field) {
  if (*field == 0xFFFF) return field + 2;
  while (*field != 0) ++field;
  return field + 1;
}

// Gives the sheet's template (`words`) the pages' point size: the sheet turns the pages'
// dialog units into pixels with its own font, so that a page of a larger font would
// reach beyond the room the sheet makes for it.
void UsePagePointSize(WORD* words, bool extended, DWORD style) {
  if ((style & DS_SETFONT) == 0) return;
  // The fixed header: 13 words in a DLGTEMPLATEEX, 9 in a DLGTEMPLATE.
  WORD* field = words + (extended ? 13 : 9);
  field = SkipField(SkipField(SkipField(field)));
  *field = kPagePointSize;
}

// Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+PgUp and Ctrl+PgDn: the sheet's keys between pages.
bool IsPageKey(const MSG& message) {
  if (message.message != WM_KEYDOWN || (GetKeyState(VK_CONTROL) & 0x8000) == 0) return false;
  return message.wParam == VK_TAB || message.wParam == VK_PRIOR || message.wParam == VK_NEXT;
}

}  // namespace

Win32MainWindow::Win32MainWindow(IniConfig& config, PanelPrompts& prompts, SystemActions& system,
                                 int isWow64)
    : pages_{Win32Page(BasicPageTable(), IDD_BASIC), Win32Page(AdvancedPageTable(), IDD_ADVANCED),
             Win32Page(DomainFilterPageTable(), IDD_DOMAIN_FILTER),
             Win32Page(RedirectionPageTable(), IDD_REDIRECTION),
             Win32Page(BackupRestorePageTable(), IDD_BACKUP_RESTORE)},
      logic_(*this, config, prompts, system),
      basic_(pages_[kBasic], config, prompts, system, isWow64),
      advanced_(pages_[kAdvanced], config, prompts),
      domainFilter_(pages_[kDomainFilter], config, prompts),
      redirection_(pages_[kRedirection], config, prompts),
      backupRestore_(config, prompts, system, [this] { ReloadPages(); }) {
  pages_[kBasic].Bind([this] { basic_.Initialise(); }, [this](int id) { basic_.OnCommand(id); },
                      [this] { basic_.Reload(); });
  pages_[kAdvanced].Bind([this] { advanced_.Initialise(); },
                         [this](int id) { advanced_.OnCommand(id); });
  pages_[kDomainFilter].Bind([this] { domainFilter_.Initialise(); },
                             [this](int id) { domainFilter_.OnCommand(id); });
  pages_[kRedirection].Bind([this] { redirection_.Initialise(); },
                            [this](int id) { redirection_.OnCommand(id); });
  // The page shows no data of its own: there is nothing to fill or read anew.
  pages_[kBackupRestore].Bind([] {}, [this](int id) { backupRestore_.OnCommand(id); });
}

Win32MainWindow::~Win32MainWindow() {
  if (window() != nullptr) DestroyWindow(window());
  if (bigIcon_ != nullptr) DestroyIcon(bigIcon_);
  if (smallIcon_ != nullptr) DestroyIcon(smallIcon_);
}

bool Win32MainWindow::Create() {
  HWND window = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_MAIN), nullptr,
                                   Procedure, reinterpret_cast<LPARAM>(this));
  if (window == nullptr || sheet_ == nullptr) return false;
  ShowWindow(window, SW_SHOW);
  return true;
}

int Win32MainWindow::Run() {
  MSG message{};
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (TakeDialogMessage(message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}

bool Win32MainWindow::TakeDialogMessage(MSG& message) {
  HWND main = window();
  if (main == nullptr || (message.hwnd != main && !IsChild(main, message.hwnd))) return false;
  if (IsPageKey(message) && sheet_ != nullptr) {
    // The sheet takes its keys from wherever the focus is in the window.
    MSG forSheet = message;
    forSheet.hwnd = sheet_;
    return PropSheet_IsDialogMessage(sheet_, &forSheet) != FALSE;
  }
  // The window's dialog manager reaches into the sheet and its shown page (both take
  // part as control parents): Tab, the mnemonics, Enter and Escape.
  return IsDialogMessageW(main, &message) != FALSE;
}

int Win32MainWindow::RunDialog(DialogLogic& dialog) {
  Win32Dialog box(dialog);
  return box.Run(window());
}

INT_PTR CALLBACK Win32MainWindow::Procedure(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* main = reinterpret_cast<Win32MainWindow*>(lParam);
    SetWindowLongPtrW(window, DWLP_USER, lParam);
    main->Attach(window);
    main->Initialise();
    return TRUE;
  }
  auto* main = reinterpret_cast<Win32MainWindow*>(GetWindowLongPtrW(window, DWLP_USER));
  if (main == nullptr) return FALSE;
  INT_PTR result = FALSE;
  return main->OnMessage(message, wParam, lParam, result) ? result : FALSE;
}

bool Win32MainWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) {
  switch (message) {
    case WM_COMMAND:
      if (IsEvent(MainWindowLogic::Table(), LOWORD(wParam), HIWORD(wParam))) {
        logic_.OnCommand(LOWORD(wParam));
      } else if (LOWORD(wParam) == IDCANCEL) {
        Close();
      }
      result = TRUE;
      return true;
    case WM_CLOSE:
      Close();
      result = TRUE;
      return true;
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) != IDM_ABOUT) return false;
      logic_.OnClickedAbout();
      result = TRUE;
      return true;
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (item->CtlID != kIdBanner) return false;
      DrawBanner(item->hDC, item->rcItem);
      result = TRUE;
      return true;
    }
    case WM_QUERYDRAGICON:
      result = reinterpret_cast<INT_PTR>(bigIcon_);
      return true;
    case WM_DESTROY:
      Attach(nullptr);
      sheet_ = nullptr;
      PostQuitMessage(0);
      return true;
    default:
      return false;
  }
}

void Win32MainWindow::Initialise() {
  AddAboutItem();
  HINSTANCE instance = GetModuleHandleW(nullptr);
  bigIcon_ =
      static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_PANEL), IMAGE_ICON,
                                    GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
  smallIcon_ = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_PANEL), IMAGE_ICON,
                                             GetSystemMetrics(SM_CXSMICON),
                                             GetSystemMetrics(SM_CYSMICON), 0));
  SendMessageW(window(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon_));
  SendMessageW(window(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_));
  CreateSheet();
}

void Win32MainWindow::AddAboutItem() {
  wchar_t text[256] = {};
  if (LoadStringW(GetModuleHandleW(nullptr), IDS_ABOUT_ITEM, text, 256) <= 0) return;
  HMENU menu = GetSystemMenu(window(), FALSE);
  if (menu == nullptr) return;
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, IDM_ABOUT, text);
}

int CALLBACK Win32MainWindow::SheetCallback(HWND, UINT message, LPARAM lParam) {
  if (message != PSCB_PRECREATE) return 0;
  // The sheet's template, a DLGTEMPLATEEX (signature 0xFFFF) or a DLGTEMPLATE: made a
  // child window that the window's dialog manager tabs into, in the pages' font size.
  auto* words = reinterpret_cast<WORD*>(lParam);
  const bool extended = words[1] == 0xFFFF;
  auto* exStyle = reinterpret_cast<DWORD*>(extended ? words + 4 : words + 2);
  auto* style = reinterpret_cast<DWORD*>(extended ? words + 6 : words);
  *style &= ~static_cast<DWORD>(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_MODALFRAME |
                                DS_CONTEXTHELP | WS_DISABLED);
  *style |= WS_CHILD | WS_TABSTOP | WS_VISIBLE | DS_CONTROL;
  *exStyle |= WS_EX_CONTROLPARENT;
  *exStyle &= ~static_cast<DWORD>(WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE | WS_EX_CONTEXTHELP);
  UsePagePointSize(words, extended, *style);
  return 0;
}

void Win32MainWindow::CreateSheet() {
  std::array<HPROPSHEETPAGE, kPageCount> handles{};
  for (size_t i = 0; i < pages_.size(); ++i) {
    PROPSHEETPAGEW description = pages_[i].Sheet();
    handles[i] = CreatePropertySheetPageW(&description);
  }
  PROPSHEETHEADERW header{};
  header.dwSize = sizeof(header);
  header.dwFlags = PSH_MODELESS | PSH_NOAPPLYNOW | PSH_USECALLBACK | PSH_NOCONTEXTHELP;
  header.hwndParent = window();
  header.hInstance = GetModuleHandleW(nullptr);
  header.nPages = kPageCount;
  header.phpage = handles.data();
  header.pfnCallback = SheetCallback;
  sheet_ = reinterpret_cast<HWND>(PropertySheetW(&header));
  if (sheet_ == nullptr || sheet_ == reinterpret_cast<HWND>(-1)) {
    sheet_ = nullptr;
    return;
  }
  for (int id : kSheetButtons) {
    if (HWND button = GetDlgItem(sheet_, id)) {
      ShowWindow(button, SW_HIDE);
      EnableWindow(button, FALSE);
    }
  }
  // Without its buttons the sheet is as large as its tab control.
  const RECT tabs = ChildRect(PropSheet_GetTabControl(sheet_));
  SetWindowPos(sheet_, nullptr, kSheetX, kSheetY, tabs.right + tabs.left, tabs.bottom + tabs.left,
               SWP_NOZORDER | SWP_NOACTIVATE);
  FitSheet();
}

void Win32MainWindow::FitSheet() {
  const RECT sheet = ChildRect(sheet_);
  RECT client{};
  GetClientRect(window(), &client);
  const RECT save = ChildRect(Control(MainWindowLogic::kIdSave));
  const int dx = std::max<int>(0, sheet.right + kMargin - client.right);
  const int dy = std::max<int>(0, sheet.bottom + kMargin - save.top);
  if (dx == 0 && dy == 0) return;
  MoveBy(Control(MainWindowLogic::kIdAbout), 0, dy);
  MoveBy(Control(MainWindowLogic::kIdSave), dx, dy);
  MoveBy(Control(MainWindowLogic::kIdExit), dx, dy);
  const RECT banner = ChildRect(Control(kIdBanner));
  SetWindowPos(Control(kIdBanner), nullptr, 0, 0, banner.right - banner.left + dx,
               banner.bottom - banner.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  RECT frame{};
  GetWindowRect(window(), &frame);
  SetWindowPos(window(), nullptr, 0, 0, frame.right - frame.left + dx,
               frame.bottom - frame.top + dy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32MainWindow::Close() {
  if (logic_.MayClose()) DestroyWindow(window());
}

void Win32MainWindow::ReloadPages() {
  for (Win32Page& page : pages_) page.Reload();
}

}  // namespace quovara
