// PanelViewSuite: the control panel's Win32 view (panel/win32/) driven in-process under
// Wine, as an administrator meets it but with messages instead of a mouse (WindowDriver):
//  - every page and dialog holds to its control table (panel/logic/ControlTable): each
//    control with its identifier, class and style for its kind, caption, a list's columns,
//    headers, widths, selection and look, the controls without an identifier by their
//    captions, and each control's event, and only those, reaching the handler;
//  - the main window: its caption, the sheet of five pages in order as its child, the
//    system menu's About item, the buttons' commands, Escape and the title bar's close
//    asking about unsaved changes, Ctrl+Tab between pages from wherever the focus is;
//  - the dialogs open with the focus in their first field and close on Escape;
//  - the message boxes show the logic's UTF-8 texts and captions, with the warning icon
//    where asked, and give back the button pressed; the Save As picker appends the chosen
//    type's extension, the default one under "All Files"; the folder picker shows its
//    title and an edit box;
//  - end to end: a domain added through the Domain Filter page, Save, the file read back;
//    a redirection rule through its dialog's two drop-down lists; the pickers' paths shown
//    in the Advanced page's read-only fields;
//  - a render of each page and dialog into FOLDER\screenshots (BMP).
//
//   PanelViewSuite.exe NAME FOLDER
//
// works in FOLDER. Prints one "PASS case" or "FAIL case: why" line per case, then
// "NAME: P passed, F failed" and "NAME: SUITE PASSED" only when all passed. A watchdog
// ends the program with a failure if it runs past two minutes.
#include <windows.h>

#include <commctrl.h>
#include <objbase.h>

#include <cstdio>
#include <deque>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "config/IniConfig.h"
#include "panel/logic/ControlTable.h"
#include "panel/logic/DialogLogic.h"
#include "panel/logic/SystemActions.h"
#include "panel/win32/PanelResources.h"
#include "panel/win32/Win32Dialog.h"
#include "panel/win32/Win32MainWindow.h"
#include "panel/win32/Win32Prompts.h"
#include "panel/win32/Win32Text.h"
#include "panel/win32/testing/WindowDriver.h"
#include "platform/testing/SuiteTally.h"

namespace quovara {
namespace {

using testing::WindowDriver;

constexpr const char* kMainCaption = "Quovara ISAPI Filter - Control Panel";
constexpr const char* kRestartQuestion =
    "IIS requires restart to make the new configurations take effect.\nDo you want to restart "
    "your IIS now?";

// The configuration the suite starts from.
constexpr const char* kSampleConfiguration =
    "[BaseConfig]\r\nIPDB=C:\\db\\sample.bin\r\nisServerVar=1\r\nPriority=High\r\n"
    "Redirection=0\r\nLogging=\r\n"
    "[MIMEType]\r\ntext/html=.asp\r\n"
    "[Domain]\r\nold.example=old.example\r\n"
    "[countryCode]\r\nFrance=FR\r\nGermany=DE\r\n";

// The prompts of the run: the message boxes are Win32Prompts' own, answered by the driver;
// the pickers give the scripted paths.
class SuitePrompts : public Win32Prompts {
 public:
  std::deque<std::optional<std::string>> files, folders;

  bool ChooseFile(const FileChoice&, std::string& path) override { return Next(files, path); }
  bool ChooseFolder(const std::string&, std::string& path) override { return Next(folders, path); }

 private:
  static bool Next(std::deque<std::optional<std::string>>& script, std::string& path) {
    if (script.empty() || !script.front()) {
      if (!script.empty()) script.pop_front();
      return false;
    }
    path = *script.front();
    script.pop_front();
    return true;
  }
};

// The machine actions, recorded: no service restarts, no process ends or starts.
class SuiteSystem : public SystemActions {
 public:
  int restarts = 0;
  std::vector<int> ended;

  bool RestartWebServer() override {
    ++restarts;
    return true;
  }
  void EndProcess(int code) override { ended.push_back(code); }
  bool StartProcess(const std::vector<std::string>&) override { return true; }
};

// A dialog's logic that records the events its view sends.
class RecordingDialog : public DialogLogic {
 public:
  explicit RecordingDialog(const WindowTable& table) : table_(table) {}
  const WindowTable& Table() const override { return table_; }
  bool Initialise(DialogView&) override { return true; }
  void OnCommand(DialogView&, int id) override { events.push_back(id); }

  std::vector<int> events;

 private:
  const WindowTable& table_;
};

std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

LONG_PTR StyleOf(HWND window) { return GetWindowLongPtrW(window, GWL_STYLE); }

bool IsButton(HWND control, LONG_PTR type) {
  return lstrcmpiW(ClassOf(control).c_str(), L"Button") == 0 &&
         (StyleOf(control) & BS_TYPEMASK) == type;
}

// Why the list view `list` is not as `entry` says; "" when it is.
std::string ListProblem(HWND list, const ControlEntry& entry) {
  const LONG_PTR style = StyleOf(list);
  if (lstrcmpiW(ClassOf(list).c_str(), WC_LISTVIEWW) != 0) return "is no list view";
  if ((style & LVS_TYPEMASK) != LVS_REPORT) return "is not in report style";
  const bool oneRow = (style & LVS_SINGLESEL) != 0;
  if (oneRow != (entry.kind == ControlKind::kListOneRow)) return "selects the wrong number of rows";
  if ((style & (LVS_SORTASCENDING | LVS_SORTDESCENDING)) != 0) return "sorts its rows";
  const LRESULT look = SendMessageW(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0);
  if ((look & LVS_EX_FULLROWSELECT) == 0 || (look & LVS_EX_GRIDLINES) == 0) {
    return "lacks whole-row selection or grid lines";
  }
  HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
  if (SendMessageW(header, HDM_GETITEMCOUNT, 0, 0) != static_cast<LRESULT>(entry.columns.size())) {
    return "has the wrong number of columns";
  }
  for (size_t i = 0; i < entry.columns.size(); ++i) {
    wchar_t text[128] = {};
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_FMT;
    column.pszText = text;
    column.cchTextMax = 128;
    SendMessageW(list, LVM_GETCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
    if (Utf8Text(text) != entry.columns[i].header)
      return "column " + std::to_string(i) + " reads " + Utf8Text(text);
    if ((column.fmt & LVCFMT_JUSTIFYMASK) != LVCFMT_LEFT)
      return "column " + std::to_string(i) + " is not left-aligned";
    const LRESULT width = SendMessageW(list, LVM_GETCOLUMNWIDTH, i, 0);
    if (width != entry.columns[i].width) {
      return "column " + std::to_string(i) + " is " + std::to_string(width) + " pixels wide";
    }
  }
  return "";
}

// Why control `entry` of `window` is not of its kind; "" when it is.
std::string KindProblem(HWND window, HWND control, const ControlEntry& entry) {
  const std::wstring name = ClassOf(control);
  const LONG_PTR style = StyleOf(control);
  const bool isDefault = LOWORD(SendMessageW(window, DM_GETDEFID, 0, 0)) == entry.id;
  switch (entry.kind) {
    case ControlKind::kPushButton:
      if (!IsButton(control, BS_PUSHBUTTON) && !IsButton(control, BS_DEFPUSHBUTTON))
        return "is no push button";
      return isDefault ? "is the default button" : "";
    case ControlKind::kDefaultButton:
      return isDefault ? "" : "is not the default button";
    case ControlKind::kCheckBox:
      return IsButton(control, BS_AUTOCHECKBOX) ? "" : "is no check box that toggles itself";
    case ControlKind::kRadioButton:
      return IsButton(control, BS_AUTORADIOBUTTON) ? "" : "is no radio button that checks itself";
    case ControlKind::kGroupBox:
      return IsButton(control, BS_GROUPBOX) ? "" : "is no group box";
    case ControlKind::kTextField:
    case ControlKind::kReadOnlyField: {
      if (lstrcmpiW(name.c_str(), L"Edit") != 0) return "is no text field";
      const bool readOnly = (style & ES_READONLY) != 0;
      return readOnly == (entry.kind == ControlKind::kReadOnlyField)
                 ? ""
                 : "is read-only or not as it should";
    }
    case ControlKind::kDropDownList:
      if (lstrcmpiW(name.c_str(), L"ComboBox") != 0) return "is no combo box";
      return (style & 3) == CBS_DROPDOWNLIST ? "" : "takes free text";
    case ControlKind::kStaticText:
      return lstrcmpiW(name.c_str(), L"Static") == 0 ? "" : "is no static text";
    case ControlKind::kListOneRow:
    case ControlKind::kListManyRows:
      return ListProblem(control, entry);
  }
  return "";
}

struct Unnamed {
  const ControlEntry* entry;
  bool found = false;
};

BOOL CALLBACK FindUnnamed(HWND child, LPARAM lParam) {
  auto* search = reinterpret_cast<Unnamed*>(lParam);
  // A control without an identifier has -1, a WORD of 0xFFFF in an old template.
  if ((GetDlgCtrlID(child) & 0xFFFF) != 0xFFFF || WindowText(child) != search->entry->caption)
    return TRUE;
  const bool group = IsButton(child, BS_GROUPBOX);
  const bool text = lstrcmpiW(ClassOf(child).c_str(), L"Static") == 0;
  search->found = search->entry->kind == ControlKind::kGroupBox ? group : text;
  return search->found ? FALSE : TRUE;
}

struct TextSearch {
  std::string text;
  bool found = false;
};

BOOL CALLBACK FindText(HWND child, LPARAM lParam) {
  auto* search = reinterpret_cast<TextSearch*>(lParam);
  search->found = IsWindowVisible(child) && WindowText(child) == search->text;
  return search->found ? FALSE : TRUE;
}

// Whether a visible control of `window` shows `text`.
bool ShowsText(HWND window, const std::string& text) {
  TextSearch search{text};
  EnumChildWindows(window, FindText, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Why `window` does not show the controls of `table`; "" when it does.
std::string TableProblem(HWND window, const WindowTable& table) {
  for (const ControlEntry& entry : table.controls) {
    if (entry.id == kNoId) {
      Unnamed search{&entry};
      EnumChildWindows(window, FindUnnamed, reinterpret_cast<LPARAM>(&search));
      if (!search.found) return std::string("no control \"") + entry.caption + "\"";
      continue;
    }
    HWND control = GetDlgItem(window, entry.id);
    if (control == nullptr) return "no control " + std::to_string(entry.id);
    const std::string kind = KindProblem(window, control, entry);
    if (!kind.empty()) return std::to_string(entry.id) + " " + kind;
    const bool captioned =
        entry.kind != ControlKind::kTextField && entry.kind != ControlKind::kReadOnlyField &&
        entry.kind != ControlKind::kDropDownList && entry.kind != ControlKind::kListOneRow &&
        entry.kind != ControlKind::kListManyRows;
    if (captioned && WindowText(control) != entry.caption) {
      return std::to_string(entry.id) + " reads \"" + WindowText(control) + "\"";
    }
  }
  return "";
}

// Clicks each button of `table` in `window` and chooses in each drop-down list; why the
// events `recorded` then holds are not those of the table; "" when they are.
std::string EventProblem(HWND window, const WindowTable& table, std::vector<int>& recorded) {
  for (const ControlEntry& entry : table.controls) {
    if (entry.id == kNoId) continue;
    HWND control = GetDlgItem(window, entry.id);
    recorded.clear();
    if (lstrcmpiW(ClassOf(control).c_str(), L"Button") == 0) {
      WindowDriver::Click(window, entry.id);
    } else if (lstrcmpiW(ClassOf(control).c_str(), L"ComboBox") == 0) {
      WindowDriver::Choose(window, entry.id, 0);
    } else {
      continue;
    }
    const std::vector<int> expected =
        entry.event == ControlEvent::kNone ? std::vector<int>{} : std::vector<int>{entry.id};
    if (recorded != expected) {
      return "the event of " + std::to_string(entry.id) + " reached the handler " +
             std::to_string(recorded.size()) + " times";
    }
  }
  return "";
}

// The first control a dialog's focus should start on: its first field, else its default
// button.
int FirstField(const WindowTable& table) {
  for (const ControlEntry& entry : table.controls) {
    if (entry.kind == ControlKind::kTextField || entry.kind == ControlKind::kDropDownList)
      return entry.id;
  }
  return kIdOk;
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Copies the key state with Ctrl held (or not), for a key message made by hand.
void HoldControl(bool down) {
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  keys[VK_CONTROL] = down ? 0x80 : 0;
  keys[VK_LCONTROL] = keys[VK_CONTROL];
  SetKeyboardState(keys);
}

MSG KeyMessage(HWND target, WPARAM key) {
  MSG message{};
  message.hwnd = target;
  message.message = WM_KEYDOWN;
  message.wParam = key;
  message.lParam = 1;
  return message;
}

struct Suite {
  std::string name;
  std::string folder;
  SuiteTally tally;
  WindowDriver driver;
  SuitePrompts prompts;
  SuiteSystem system;

  std::string PathOf(const std::string& file) const { return folder + "\\" + file; }
  void Render(HWND window, const std::string& picture) {
    const std::string path = PathOf("screenshots\\" + picture + ".bmp");
    if (!WindowDriver::Render(window, path)) tally.Report("Render/" + picture, "no picture");
  }
};

int CurrentPage(HWND sheet) {
  return static_cast<int>(SendMessageW(PropSheet_GetTabControl(sheet), TCM_GETCURSEL, 0, 0));
}

HWND ShowPage(Win32MainWindow& window, int index) {
  PropSheet_SetCurSel(window.sheet(), nullptr, index);
  return window.page(index).window();
}

void TestMainWindow(Suite& suite, Win32MainWindow& window) {
  HWND main = window.window();
  std::string why;
  if (WindowText(main) != kMainCaption) why = "the caption reads \"" + WindowText(main) + "\"";
  if (why.empty()) why = TableProblem(main, MainWindowTable());
  const LONG_PTR style = StyleOf(main);
  if (why.empty() && ((style & WS_MINIMIZEBOX) == 0 || (style & WS_THICKFRAME) != 0 ||
                      (style & WS_SYSMENU) == 0)) {
    why = "is not a fixed window with a system menu and a minimise button";
  }
  suite.tally.Report("MainWindow/CaptionAndControls", why);

  why.clear();
  HWND sheet = window.sheet();
  if (GetParent(sheet) != main || (StyleOf(sheet) & WS_CHILD) == 0)
    why = "the sheet is no child of the window";
  HWND tabs = PropSheet_GetTabControl(sheet);
  const WindowTable* pages[] = {&BasicPageTable(), &AdvancedPageTable(), &DomainFilterPageTable(),
                                &RedirectionPageTable(), &BackupRestorePageTable()};
  if (why.empty() && SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0) != 5)
    why = "the sheet has no five pages";
  for (int i = 0; why.empty() && i < 5; ++i) {
    wchar_t text[128] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = 128;
    SendMessageW(tabs, TCM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    if (Utf8Text(text) != pages[i]->caption)
      why = "tab " + std::to_string(i) + " reads " + Utf8Text(text);
  }
  RECT sheetRect{}, about{};
  GetWindowRect(sheet, &sheetRect);
  GetWindowRect(GetDlgItem(main, MainWindowLogic::kIdAbout), &about);
  RECT client{};
  GetClientRect(main, &client);
  MapWindowPoints(main, nullptr, reinterpret_cast<POINT*>(&client), 2);
  if (why.empty() && sheetRect.bottom > about.top) why = "the sheet reaches over the buttons";
  if (why.empty() && sheetRect.right > client.right) why = "the sheet reaches beyond the window";
  for (int id : {IDOK, IDCANCEL, 0x3021}) {
    if (why.empty() && IsWindowVisible(GetDlgItem(sheet, id)))
      why = "the sheet shows its own button " + std::to_string(id);
  }
  suite.tally.Report("MainWindow/SheetOfFivePagesInside", why);

  HMENU menu = GetSystemMenu(main, FALSE);
  wchar_t item[128] = {};
  GetMenuStringW(menu, IDM_ABOUT, item, 128, MF_BYCOMMAND);
  why = Utf8Text(item) == "Quovara ISAPI Filter Control Panel"
            ? ""
            : "the system menu's item reads " + Utf8Text(item);
  suite.tally.Report("MainWindow/SystemMenuHasAbout", why);
}

// The About box opens from button 1019 and from the system menu's item, and closes with
// its Close button and with Escape.
void TestAbout(Suite& suite, Win32MainWindow& window) {
  HWND main = window.window();
  struct Case {
    const char* label;
    bool fromMenu;
    WPARAM closeWith;
  } cases[] = {{"About/FromTheButtonClosedByClose", false, IDOK},
               {"About/FromTheSystemMenuClosedByEscape", true, IDCANCEL}};
  for (const Case& c : cases) {
    std::string seen;
    suite.driver.When("About", [&](HWND box) {
      seen = TableProblem(box, AboutDialogTable());
      suite.Render(box, "dialog-about");
      SendMessageW(box, WM_COMMAND, c.closeWith, 0);
    });
    std::string why = suite.driver.Run([&] {
      if (c.fromMenu) {
        SendMessageW(main, WM_SYSCOMMAND, IDM_ABOUT, 0);
      } else {
        WindowDriver::Click(main, MainWindowLogic::kIdAbout);
      }
    });
    if (why.empty()) why = seen;
    if (why.empty() && WindowDriver::FindTitled("About") != nullptr) why = "the box stayed open";
    suite.tally.Report(c.label, why);
  }
}

struct Inside {
  RECT room;
  HWND outside = nullptr;
};

BOOL CALLBACK FindOutside(HWND child, LPARAM lParam) {
  auto* check = reinterpret_cast<Inside*>(lParam);
  RECT rect{};
  GetWindowRect(child, &rect);
  if (!IsWindowVisible(child) ||
      (rect.right <= check->room.right && rect.bottom <= check->room.bottom)) {
    return TRUE;
  }
  check->outside = child;
  return FALSE;
}

// Why a control of `page` lies beyond the room the sheet shows pages in; "" when none.
std::string RoomProblem(HWND sheet, HWND page) {
  HWND tabs = PropSheet_GetTabControl(sheet);
  Inside check{};
  GetWindowRect(tabs, &check.room);
  SendMessageW(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&check.room));
  EnumChildWindows(page, FindOutside, reinterpret_cast<LPARAM>(&check));
  if (check.outside == nullptr) return "";
  return "control " + std::to_string(GetDlgCtrlID(check.outside) & 0xFFFF) + " \"" +
         WindowText(check.outside) + "\" reaches beyond the sheet";
}

// Each page as its table says, whole inside the sheet, with a render of it.
void TestPages(Suite& suite, Win32MainWindow& window) {
  const char* pictures[] = {"page-basic", "page-advanced", "page-domain-filter", "page-redirection",
                            "page-backup-restore"};
  for (int i = 0; i < Win32MainWindow::kPageCount; ++i) {
    HWND page = ShowPage(window, i);
    const WindowTable& table = window.page(i).table();
    std::string why = page == nullptr ? "the page did not open" : TableProblem(page, table);
    if (why.empty()) why = RoomProblem(window.sheet(), page);
    suite.tally.Report(std::string("Page/") + table.caption + "/Controls", why);
    suite.Render(window.window(), pictures[i]);
  }
}

// Each dialog as its table says: its controls, the focus in its first field, the events
// of its buttons; and Escape closes it.
void TestDialogs(Suite& suite, Win32MainWindow& window) {
  struct Case {
    const WindowTable& table;
    const char* picture;
  } cases[] = {{PageExtensionDialogTable(), "dialog-page-extension"},
               {DomainDialogTable(), "dialog-domain"},
               {RedirectionDialogTable(), "dialog-redirection"},
               {AboutDialogTable(), "dialog-about"}};
  for (const Case& c : cases) {
    RecordingDialog logic(c.table);
    Win32Dialog dialog(logic);
    std::string seen;
    suite.driver.When(c.table.caption, [&](HWND box) {
      seen = TableProblem(box, c.table);
      if (seen.empty() && GetFocus() != GetDlgItem(box, FirstField(c.table))) {
        seen = "the focus is not on " + std::to_string(FirstField(c.table));
      }
      if (seen.empty()) seen = EventProblem(box, c.table, logic.events);
      suite.Render(box, c.picture);
      EndDialog(box, kAccepted);
    });
    std::string why = suite.driver.Run([&] { dialog.Run(window.window()); });
    if (why.empty()) why = seen;
    suite.tally.Report(std::string("Dialog/") + c.table.caption + "/Controls", why);
  }

  // Escape: "&Cancel" where the dialog has one (its logic closes it), else the dialog
  // closes itself.
  struct Escape {
    const WindowTable& table;
    std::vector<int> events;
  } escapes[] = {{DomainDialogTable(), {kIdCancel}}, {AboutDialogTable(), {}}};
  for (const Escape& e : escapes) {
    RecordingDialog logic(e.table);
    Win32Dialog dialog(logic);
    bool closed = false;
    suite.driver.When(e.table.caption, [&](HWND box) {
      HWND focus = GetFocus();
      MSG key = KeyMessage(focus != nullptr ? focus : box, VK_ESCAPE);
      IsDialogMessageW(box, &key);
      closed = !IsWindowVisible(box);
      if (!closed) EndDialog(box, kRejected);
    });
    std::string why = suite.driver.Run([&] { dialog.Run(window.window()); });
    if (why.empty() && logic.events != e.events)
      why = "Escape sent " + std::to_string(logic.events.size()) + " events";
    if (why.empty() && e.events.empty() && !closed) why = "Escape left the dialog open";
    suite.tally.Report(std::string("Dialog/") + e.table.caption + "/Escape", why);
  }
}

// The message boxes: text and caption from UTF-8, the buttons and icon asked for, the
// button pressed given back.
void TestMessageBoxes(Suite& suite) {
  using Buttons = MessageSink::Buttons;
  using Icon = MessageSink::Icon;
  using Answer = MessageSink::Answer;
  struct Case {
    const char* label;
    const char* text;
    const char* caption;
    Buttons buttons;
    Icon icon;
    int press;
    Answer answer;
  } cases[] = {
      {"MessageBox/WideTextsOk", "fnDisableWow64Proc函数执行失败", "提示", Buttons::kOk,
       Icon::kNone, IDOK, Answer::kOk},
      {"MessageBox/WarningIcon", "Please select a country.", "Warning", Buttons::kOk,
       Icon::kWarning, IDOK, Answer::kOk},
      {"MessageBox/YesGivesYes", kRestartQuestion, "Restart IIS", Buttons::kYesNo, Icon::kNone,
       IDYES, Answer::kYes},
      {"MessageBox/NoGivesNo", kRestartQuestion, "Restart IIS", Buttons::kYesNo, Icon::kNone, IDNO,
       Answer::kNo},
  };
  for (const Case& c : cases) {
    std::string seen;
    suite.driver.When(c.caption, [&](HWND box) {
      if (WindowDriver::MessageText(box) != c.text)
        seen = "the text reads " + WindowDriver::MessageText(box);
      if (seen.empty() && WindowDriver::ShowsIcon(box) != (c.icon == Icon::kWarning))
        seen = "the icon is wrong";
      const bool yesNo = GetDlgItem(box, IDYES) != nullptr && GetDlgItem(box, IDNO) != nullptr;
      if (seen.empty() && yesNo != (c.buttons == Buttons::kYesNo)) seen = "the buttons are wrong";
      WindowDriver::Click(box, c.press);
    });
    Answer answer = Answer::kOk;
    std::string why = suite.driver.Run(
        [&] { answer = suite.prompts.Show(c.text, c.caption, c.buttons, c.icon); });
    if (why.empty()) why = seen;
    if (why.empty() && answer != c.answer) why = "the answer is wrong";
    suite.tally.Report(c.label, why);
  }
}

// The Save As picker: a name typed without an extension gets the extension of the file
// type chosen, as Windows' own dialog gives it; under "All Files(*.*)" the default one.
void TestSavePicker(Suite& suite) {
  struct Case {
    const char* label;
    int type;  // the file type chosen, from 0
    const char* extension;
  } cases[] = {{"Picker/SaveAsAppendsTheChosenTypesExtension", 0, ".ini"},
               {"Picker/SaveAsAppendsTheDefaultExtensionUnderAllFiles", 1, ".TXT"}};
  for (const Case& c : cases) {
    const std::string typed = suite.PathOf(std::string("backup-") + std::to_string(c.type));
    suite.driver.When("Save As", [&](HWND picker) {
      WindowDriver::Choose(picker, 0x470, c.type);  // the file types (cmb1)
      // The file name field: a combo box (cmb13) in the newer dialogs, an edit (edt1) in
      // the older.
      WindowDriver::Type(picker, GetDlgItem(picker, 0x47c) != nullptr ? 0x47c : 0x480, typed);
      WindowDriver::Click(picker, IDOK);
    });
    PanelPrompts::FileChoice choice;
    choice.save = true;
    choice.filter = "Configuration Files(*.ini)|*.ini|All Files(*.*)|*.*||";
    choice.defaultSuffix = "TXT";
    std::string path;
    bool chosen = false;
    std::string why =
        suite.driver.Run([&] { chosen = suite.prompts.Win32Prompts::ChooseFile(choice, path); });
    if (why.empty() && !chosen) why = "the picker was cancelled";
    if (why.empty() &&
        lstrcmpW(WideText(path).c_str(), WideText(typed + c.extension).c_str()) != 0) {
      why = "the picker gave " + path;
    }
    suite.tally.Report(c.label, why);
  }
}

// The folder picker shows its title and an edit box for a typed path, and gives back the
// folder chosen in its tree as a file-system path (Wine's takes the tree's choice, not a
// typed one).
void TestFolderPicker(Suite& suite) {
  const char* title = "Select folder to save your log file.";
  std::string seen;
  suite.driver.When("Browse for Folder", [&](HWND picker) {
    if (!ShowsText(picker, title)) seen = "the picker does not show its title";
    if (seen.empty() && FindWindowExW(picker, nullptr, L"Edit", nullptr) == nullptr) {
      seen = "the picker has no edit box for a typed path";
    }
    suite.Render(picker, "picker-folder");
    WindowDriver::Click(picker, IDOK);
  });
  std::string path;
  bool chosen = false;
  std::string why =
      suite.driver.Run([&] { chosen = suite.prompts.Win32Prompts::ChooseFolder(title, path); });
  if (why.empty()) why = seen;
  if (why.empty() &&
      (!chosen || GetFileAttributesW(WideText(path).c_str()) == INVALID_FILE_ATTRIBUTES)) {
    why = "the picker gave no folder: \"" + path + "\"";
  }
  suite.tally.Report("Picker/FolderShowsItsTitleAndAnEditBox", why);
}

// A domain added through the Domain Filter page, saved, and read back from the file.
void TestDomainEndToEnd(Suite& suite, Win32MainWindow& window, IniConfig& config) {
  HWND page = ShowPage(window, Win32MainWindow::kDomainFilter);
  suite.driver.When("Domain Name", [&](HWND dialog) {
    WindowDriver::Type(dialog, 1076, "shop.example.com");
    WindowDriver::Click(dialog, kIdOk);
  });
  std::string why = suite.driver.Run([&] { WindowDriver::Click(page, 1032); });
  if (why.empty() && (SendMessageW(GetDlgItem(page, 1038), LVM_GETITEMCOUNT, 0, 0) != 2 ||
                      WindowDriver::Cell(page, 1038, 1, 0) != "shop.example.com")) {
    why = "the list does not show the new domain";
  }
  std::string asked;
  suite.driver.When("Restart IIS", [&](HWND box) {
    asked = WindowDriver::MessageText(box);
    WindowDriver::Click(box, IDNO);
  });
  if (why.empty())
    why = suite.driver.Run([&] { WindowDriver::Click(window.window(), MainWindowLogic::kIdSave); });
  if (why.empty() && asked != kRestartQuestion) why = "the restart question reads " + asked;
  IniConfig saved(config.iniPath);
  const std::vector<std::string> expected = {"old.example", "shop.example.com"};
  if (why.empty() && (saved.domainValues != expected || saved.domainKeys != expected)) {
    why = "the file holds another Domain list: " + ReadFile(config.iniPath);
  }
  if (why.empty() && (config.modified || suite.system.restarts != 0))
    why = "Save left modified set or restarted";
  suite.tally.Report("EndToEnd/DomainAddedThroughThePageIsSaved", why);
}

// A redirection rule through its dialog: a domain and a country chosen in the two
// drop-down lists, the two URLs typed; the row shows the rule decoded.
void TestRedirectionRule(Suite& suite, Win32MainWindow& window, IniConfig& config) {
  HWND page = ShowPage(window, Win32MainWindow::kRedirection);
  std::string seen;
  suite.driver.When("Redirection", [&](HWND dialog) {
    const LRESULT countries = SendDlgItemMessageW(dialog, 1039, CB_GETCOUNT, 0, 0);
    wchar_t first[64] = {};
    SendDlgItemMessageW(dialog, 1039, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(first));
    if (countries != 2 || Utf8Text(first) != "[FR] France")
      seen = "the country list reads " + Utf8Text(first);
    suite.Render(dialog, "dialog-redirection-filled");
    WindowDriver::Choose(dialog, 1046, 0);
    WindowDriver::Choose(dialog, 1039, 1);
    WindowDriver::Type(dialog, 1040, "/shop/");
    WindowDriver::Type(dialog, 1041, "http://example.de/");
    WindowDriver::Click(dialog, kIdOk);
  });
  std::string why = suite.driver.Run([&] { WindowDriver::Click(page, 1032); });
  if (why.empty()) why = seen;
  const std::vector<std::string> row = {
      WindowDriver::Cell(page, 1028, 0, 0), WindowDriver::Cell(page, 1028, 0, 1),
      WindowDriver::Cell(page, 1028, 0, 2), WindowDriver::Cell(page, 1028, 0, 3)};
  const std::vector<std::string> expected = {"old.example", "DE", "shop", "http://example.de"};
  if (why.empty() && row != expected)
    why = "the row reads " + row[0] + " | " + row[1] + " | " + row[2] + " | " + row[3];
  if (why.empty() && (config.countryKeys != std::vector<std::string>{"DE@old.example/shop"})) {
    why = "the rule is stored otherwise";
  }
  WindowDriver::SelectRow(page, 1028, 0);
  suite.Render(window.window(), "page-redirection-with-a-rule");
  suite.tally.Report("EndToEnd/RedirectionRuleThroughItsDropDownLists", why);
}

// The pickers' paths reach the Advanced page's read-only fields and the configuration.
void TestAdvancedPaths(Suite& suite, Win32MainWindow& window, IniConfig& config) {
  HWND page = ShowPage(window, Win32MainWindow::kAdvanced);
  const std::string folder = suite.PathOf("logs");
  const std::string database = suite.PathOf("geo.bin");
  suite.prompts.folders.push_back(folder);
  suite.prompts.files.push_back(database);
  WindowDriver::Click(page, 114);
  WindowDriver::Click(page, 1000);
  std::string why;
  if (WindowText(GetDlgItem(page, 1017)) != folder || config.logging != folder)
    why = "the log folder is not shown and stored";
  if (why.empty() && (WindowText(GetDlgItem(page, 1043)) != database || config.ipdb != database)) {
    why = "the database is not shown and stored";
  }
  suite.tally.Report("EndToEnd/PickedPathsInTheReadOnlyFields", why);
}

// Ctrl+Tab and Ctrl+PgUp go from page to page, whether the focus is on a page or on one
// of the window's buttons.
void TestPageKeys(Suite& suite, Win32MainWindow& window) {
  struct Case {
    const char* label;
    bool fromButton;
    WPARAM key;
    int from;
    int to;
  } cases[] = {{"Keyboard/CtrlTabFromAPage", false, VK_TAB, 0, 1},
               {"Keyboard/CtrlTabFromTheSaveButton", true, VK_TAB, 1, 2},
               {"Keyboard/CtrlPgUpFromAPage", false, VK_PRIOR, 2, 1}};
  for (const Case& c : cases) {
    HWND page = ShowPage(window, c.from);
    HWND target = c.fromButton ? GetDlgItem(window.window(), MainWindowLogic::kIdSave)
                               : GetNextDlgTabItem(page, nullptr, FALSE);
    MSG key = KeyMessage(target, c.key);
    HoldControl(true);
    const bool taken = window.TakeDialogMessage(key);
    HoldControl(false);
    std::string why = taken ? "" : "the key was not taken";
    if (why.empty() && CurrentPage(window.sheet()) != c.to) {
      why = "the sheet shows page " + std::to_string(CurrentPage(window.sheet()));
    }
    suite.tally.Report(c.label, why);
  }
}

// The mnemonics reach the window's buttons and the shown page's, not those of a page shown
// before and hidden now, from wherever the focus is.
void TestMnemonics(Suite& suite, Win32MainWindow& window) {
  struct Case {
    const char* label;
    int page;
    wchar_t key;
    const char* opens;
    int answer;
  } cases[] = {
      {"Keyboard/AltAOnTheDomainFilterPageOpensItsDialog", Win32MainWindow::kDomainFilter, L'a',
       "Domain Name", kIdCancel},
      {"Keyboard/AltAOnTheRedirectionPageOpensItsDialog", Win32MainWindow::kRedirection, L'a',
       "Redirection", kIdCancel},
      {"Keyboard/AltSOnAPageSaves", Win32MainWindow::kAdvanced, L's', "Restart IIS", IDNO},
  };
  for (const Case& c : cases) {
    HWND page = ShowPage(window, c.page);
    MSG key{};
    key.hwnd = GetNextDlgTabItem(page, nullptr, FALSE);
    key.message = WM_SYSCHAR;
    key.wParam = c.key;
    key.lParam = 1 | (1 << 29);  // Alt held
    suite.driver.When(c.opens, [&](HWND opened) { WindowDriver::Click(opened, c.answer); });
    std::string why = suite.driver.Run([&] { window.TakeDialogMessage(key); });
    suite.tally.Report(c.label, why);
  }
}

// Edit opens no dialog once the marked row is gone (Remove) or no longer selected
// (Ctrl-clicked away): the selection mark counts only on a selected row.
void TestSelectionMark(Suite& suite, Win32MainWindow& window, IniConfig& config) {
  HWND page = ShowPage(window, Win32MainWindow::kAdvanced);
  struct Case {
    const char* label;
    bool remove;
  } cases[] = {{"List/EditAfterRemoveOpensNothing", true},
               {"List/EditOnAnUnselectedMarkOpensNothing", false}};
  for (const Case& c : cases) {
    config.mimeTypeKeys = {"text/html", "text/plain", "text/css"};
    config.mimeTypeValues = {".asp", ".aspx", ".php"};
    window.page(Win32MainWindow::kAdvanced).Reload();
    WindowDriver::SelectRow(page, 1031, 1);
    if (c.remove) {
      WindowDriver::Click(page, 1034);
    } else {
      LVITEMW none{};
      none.stateMask = LVIS_SELECTED;
      SendDlgItemMessageW(page, 1031, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&none));
    }
    // An Edit that opened its dialog would leave it unanswered: the driver closes it and
    // says so.
    std::string why = suite.driver.Run([&] { WindowDriver::Click(page, 1033); });
    const size_t rows = c.remove ? 2 : 3;
    if (why.empty() && config.mimeTypeValues.size() != rows)
      why = "the list holds another number of rows";
    suite.tally.Report(c.label, why);
  }
}

// Exit, Escape and the title bar's close: with unsaved changes each asks first, and No
// keeps the window; Exit without changes ends the process at once.
void TestClosing(Suite& suite, Win32MainWindow& window, IniConfig& config) {
  HWND main = window.window();
  struct Case {
    const char* label;
    bool modified;
    int how;  // 0 Exit, 1 Escape, 2 the title bar's close
    bool asks;
    std::vector<int> ended;
  } cases[] = {
      {"Closing/ExitWithChangesAsksAndNoKeeps", true, 0, true, {}},
      {"Closing/EscapeWithChangesAsksAndNoKeeps", true, 1, true, {}},
      {"Closing/TitleBarCloseWithChangesAsksAndNoKeeps", true, 2, true, {}},
      {"Closing/ExitWithoutChangesEndsAtOnce", false, 0, false, {0}},
  };
  for (const Case& c : cases) {
    config.modified = c.modified;
    suite.system.ended.clear();
    bool asked = false;
    if (c.asks) {
      suite.driver.When("Exit without save?", [&](HWND box) {
        asked = true;
        WindowDriver::Click(box, IDNO);
      });
    }
    std::string why = suite.driver.Run([&] {
      if (c.how == 0) {
        WindowDriver::Click(main, MainWindowLogic::kIdExit);
      } else if (c.how == 1) {
        MSG key = KeyMessage(GetDlgItem(main, MainWindowLogic::kIdSave), VK_ESCAPE);
        window.TakeDialogMessage(key);
      } else {
        SendMessageW(main, WM_CLOSE, 0, 0);
      }
    });
    if (why.empty() && asked != c.asks) why = "the question was not asked";
    if (why.empty() && !IsWindow(main)) why = "the window closed";
    if (why.empty() && suite.system.ended != c.ended) why = "the process ended otherwise";
    suite.tally.Report(c.label, why);
  }
  config.modified = false;
}

// Every control's event of each page reaches the page's handler, and only those: the
// pages' handlers are replaced by a recorder, so this runs last.
void TestPageEvents(Suite& suite, Win32MainWindow& window) {
  for (int i = 0; i < Win32MainWindow::kPageCount; ++i) {
    HWND page = ShowPage(window, i);
    std::vector<int> recorded;
    window.page(i).Bind([] {}, [&recorded](int id) { recorded.push_back(id); });
    const WindowTable& table = window.page(i).table();
    suite.tally.Report(std::string("Page/") + table.caption + "/Events",
                       EventProblem(page, table, recorded));
    window.page(i).Bind([] {}, [](int) {});
  }
}

int Run(Suite& suite) {
  CreateDirectoryA(suite.PathOf("screenshots").c_str(), nullptr);
  const std::string path = suite.PathOf("quovara.ini");
  std::ofstream(path, std::ios::binary | std::ios::trunc) << kSampleConfiguration;
  IniConfig config(path);
  Win32MainWindow window(config, suite.prompts, suite.system, 0);
  if (!window.Create()) {
    suite.tally.Report("MainWindow/Create", "the window could not be made");
    return suite.tally.Finish(suite.name);
  }
  TestMainWindow(suite, window);
  TestPages(suite, window);
  TestAbout(suite, window);
  TestDialogs(suite, window);
  TestMessageBoxes(suite);
  TestSavePicker(suite);
  TestFolderPicker(suite);
  TestDomainEndToEnd(suite, window, config);
  TestRedirectionRule(suite, window, config);
  TestAdvancedPaths(suite, window, config);
  TestPageKeys(suite, window);
  TestMnemonics(suite, window);
  TestSelectionMark(suite, window, config);
  TestClosing(suite, window, config);
  TestPageEvents(suite, window);
  return suite.tally.Finish(suite.name);
}

}  // namespace
}  // namespace quovara

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: PanelViewSuite NAME FOLDER\n");
    return 2;
  }
  // No run may hang the Windows job.
  std::thread([] {
    Sleep(120000);
    std::printf("FAIL PanelViewSuite: ran past two minutes\n");
    std::fflush(stdout);
    ExitProcess(3);
  }).detach();
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  CoInitialize(nullptr);
  quovara::Suite suite;
  suite.name = argv[1];
  suite.folder = argv[2];
  const int code = quovara::Run(suite);
  CoUninitialize();
  return code;
}
