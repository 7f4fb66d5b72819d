#include "panel/win32/Win32Prompts.h"

#include <windows.h>

#include <commdlg.h>
#include <shlobj.h>

#include <vector>

#include "panel/win32/Win32Text.h"

namespace quovara {

MessageSink::Answer Win32Prompts::Show(const std::string& text, const std::string& caption,
                                       Buttons buttons, Icon icon) {
  UINT type = buttons == Buttons::kYesNo ? MB_YESNO : MB_OK;
  if (icon == Icon::kWarning) type |= MB_ICONWARNING;
  const int pressed =
      MessageBoxW(GetActiveWindow(), WideText(text).c_str(), WideText(caption).c_str(), type);
  if (buttons == Buttons::kOk) return Answer::kOk;
  return pressed == IDYES ? Answer::kYes : Answer::kNo;
}

std::wstring Win32Prompts::FilterFor(const std::string& filter) {
  std::wstring wide = WideText(filter);
  for (wchar_t& c : wide) {
    if (c == L'|') c = L'\0';
  }
  // Two NULs end the list, whether or not the filter ended in "||".
  wide.append(2, L'\0');
  return wide;
}

bool Win32Prompts::ChooseFile(const FileChoice& choice, std::string& path) {
  const std::wstring filter = FilterFor(choice.filter);
  const std::wstring suffix = WideText(choice.defaultSuffix);
  const std::wstring folder = WideText(choice.startFolder);
  // Room for a long path.
  std::vector<wchar_t> name(32768, L'\0');
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof(dialog);
  dialog.hwndOwner = GetActiveWindow();
  dialog.lpstrFilter = filter.c_str();
  dialog.lpstrFile = name.data();
  dialog.nMaxFile = static_cast<DWORD>(name.size());
  dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
  dialog.lpstrDefExt = suffix.empty() ? nullptr : suffix.c_str();
  dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST;
  dialog.Flags |= choice.save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST;
  const BOOL chosen = choice.save ? GetSaveFileNameW(&dialog) : GetOpenFileNameW(&dialog);
  if (!chosen) return false;
  path = Utf8Text(name.data());
  return true;
}

bool Win32Prompts::ChooseFolder(const std::string& title, std::string& path) {
  const std::wstring heading = WideText(title);
  BROWSEINFOW browse{};
  browse.hwndOwner = GetActiveWindow();
  browse.lpszTitle = heading.c_str();
  // The newer dialog: the older one of some systems shows no edit box, BIF_EDITBOX or not.
  browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_NEWDIALOGSTYLE;
  LPITEMIDLIST chosen = SHBrowseForFolderW(&browse);
  if (chosen == nullptr) return false;
  std::vector<wchar_t> folder(MAX_PATH, L'\0');
  const bool named = SHGetPathFromIDListW(chosen, folder.data()) != FALSE;
  CoTaskMemFree(chosen);
  if (!named) return false;
  path = Utf8Text(folder.data());
  return true;
}

}  // namespace quovara
