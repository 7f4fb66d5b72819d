// IISEditor: the routing and the IIS 6 and IIS 7 registration steps.
#include "iis/IISEditor.h"

#include <cstring>

#include "iis/ApplicationHostText.h"
#include "iis/FilterLoadOrder.h"
#include "iis/RedirectionGuard.h"
#include "iis/WebServerSettings.h"
#include "platform/AppHostReader.h"
#include "platform/AtomicFile.h"
#include "platform/Iis6FilterList.h"
#include "platform/MachinePaths.h"
#include "platform/Metabase.h"
#include "platform/WholeFile.h"

namespace quovara {
namespace {

// The container's property with the filters' names in load order, and the class of the child
// object that describes one filter. A registration needs both.
constexpr const char* kLoadOrder = "FilterLoadOrder";
constexpr const char* kFilterClass = "IIsFilter";
// SF_NOTIFY_ORDER_LOW, the low notification-priority flag of the filter interface.
constexpr uint32_t kFilterFlags = 0x20000;
constexpr const char* kCaption = "Quovara ISAPI Filter";

// The load order when it is a text, else nullptr.
const std::string* LoadOrderText(const MetabaseValue& value) {
  // The pointer leads into `value`, so it is valid only while that value lives and is not assigned
  // anew.
  return std::get_if<std::string>(&value);
}

// True when the path's last component is `file`.
bool HasFileName(const char* path, const std::string& file) {
  // A path without "/" is compared whole. "/opt/quovara/QuovaraFilter.so" yields
  // "QuovaraFilter.so", so a library registered from another folder matches as well; case counts.
  const char* slash = std::strrchr(path, '/');
  return file == (slash != nullptr ? slash + 1 : path);
}

// Looks for a path with the file name `file` among the filters a reader lists.
struct FileSearch {
  // A reference, so the string must outlive the search; both users pass the editor's own
  // filterFile_.
  const std::string& file;
  bool found = false;

  // `found` is overwritten on every call, so a match lasts only if no further call follows it. The
  // result 1 tells the reader that the search is over.
  static int OnIis6(const char*, const char* path, void* ctx) {
    FileSearch* search = static_cast<FileSearch*>(ctx);
    search->found = HasFileName(path, search->file);
    return search->found ? 1 : 0;
  }
  // An entry that the restriction list does not allow counts as not found, even when its file name
  // matches.
  static int OnIis7(const char*, const char* path, int allowed, void* ctx) {
    FileSearch* search = static_cast<FileSearch*>(ctx);
    search->found = allowed != 0 && HasFileName(path, search->file);
    return search->found ? 1 : 0;
  }
};

}  // namespace

IISEditor::IISEditor(MessageSink& messages, int isWow64)
    : messages_(messages),
      isWow64_(isWow64),
      configPath_(MachinePaths::ApplicationHostConfig()),
      metabasePath_(MetabaseStore::DefaultPath()) {}

// COM is not used on this platform, so there is nothing to initialise or release.
IISEditor::~IISEditor() = default;

// Each per-kind step reads filterFile_, so the routing calls set it first. A step called directly
// works on the last choice, or on the 32-bit name if none was made.
void IISEditor::ChooseFilterFile(bool x64) { filterFile_ = x64 ? kFilterFileX64 : kFilterFile; }

bool IISEditor::IsInstalled(bool iis7, bool x64) {
  ChooseFilterFile(x64);
  if (!iis7) return IsInstalledIIS6();
  // The guard must live until the configuration has been read, hence a named local that ends with
  // the function. The IIS 6 path returns before it and runs without one.
  RedirectionGuard guard(isWow64_);
  return IsInstalledIIS7();
}

bool IISEditor::IsLoaded(bool iis7, bool x64) {
  ChooseFilterFile(x64);
  if (!iis7) return IsLoadedIIS6();
  RedirectionGuard guard(isWow64_);
  return IsLoadedIIS7();
}

// The result of the removal is ignored on purpose: on a first installation there is nothing to
// remove and it is false. Only the registration decides what the caller gets.
bool IISEditor::Install(bool iis7, bool x64) {
  ChooseFilterFile(x64);
  if (!iis7) {
    UninstallIIS6();
    return InstallIIS6();
  }
  RedirectionGuard guard(isWow64_);
  UninstallIIS7();
  return InstallIIS7();
}

bool IISEditor::Uninstall(bool iis7, bool x64) {
  ChooseFilterFile(x64);
  if (!iis7) return UninstallIIS6();
  RedirectionGuard guard(isWow64_);
  return UninstallIIS7();
}

// ---- IIS 6 ----

void IISEditor::ShowConnectionFailure() {
  messages_.Show(
      "Please make sure your machine has IIS installed and running.\n"
      "Quovara ISAPI filter is not compatible with IIS 7.0.",
      "Unable to connect to IIS");
}

bool IISEditor::IsIIS6Available() {
  // The bound container is dropped at once; only whether binding works matters here.
  return Metabase::Bind(Metabase::kFiltersPath, metabasePath_) != nullptr;
}

bool IISEditor::IsInstalledIIS6() {
  auto container = Metabase::Bind(Metabase::kFiltersPath, metabasePath_);
  MetabaseValue order;
  if (container == nullptr || !container->Get(kLoadOrder, order)) return false;
  const std::string* text = LoadOrderText(order);
  return text != nullptr && FilterLoadOrder::Contains(*text, filterFile_);
}

bool IISEditor::IsLoadedIIS6() {
  // `found` starts as false and the listing's own result is not used, so a listing that reports no
  // filter reads as not loaded.
  FileSearch search{filterFile_};
  quovara_iis6_list_filters(metabasePath_.c_str(), FileSearch::OnIis6, &search, nullptr);
  return search.found;
}

bool IISEditor::InstallIIS6() {
  const std::string libraryPath = WebServerSettings::InstallDir() + "/" + filterFile_;
  auto container = Metabase::Bind(Metabase::kFiltersPath, metabasePath_);
  if (container == nullptr) {
    ShowConnectionFailure();
    return false;
  }
  MetabaseValue order;
  if (container->Get(kLoadOrder, order)) {
    const std::string* text = LoadOrderText(order);
    // Append does not look for duplicates, so the check comes first. "sspifilt" becomes
    // "sspifilt,QuovaraFilter.so", and SetInfo must succeed before the filter's own object is
    // touched.
    if (text != nullptr && !FilterLoadOrder::Contains(*text, filterFile_)) {
      container->Put(kLoadOrder, FilterLoadOrder::Append(*text, filterFile_));
      if (!container->SetInfo()) return false;
    }
  }
  // An object left from an earlier registration is reused and its properties are overwritten; a
  // new one is created only when none exists.
  auto filter = container->GetObject(kFilterClass, filterFile_);
  if (filter == nullptr) filter = container->Create(kFilterClass, filterFile_);
  if (filter == nullptr) return false;
  filter->Put("FilterPath", libraryPath);
  filter->Put("FilterDescription", filterFile_);
  filter->Put("FilterFlags", kFilterFlags);
  if (!filter->SetInfo()) return false;
  messages_.Show("Quovara ISAPI Filter has been installed!", kCaption);
  return true;
}

bool IISEditor::UninstallIIS6() {
  auto container = Metabase::Bind(Metabase::kFiltersPath, metabasePath_);
  if (container == nullptr) {
    ShowConnectionFailure();
    return false;
  }
  MetabaseValue order;
  if (!container->Get(kLoadOrder, order)) return false;
  const std::string* found = LoadOrderText(order);
  if (found == nullptr) return false;
  // A copy, because the text is edited in place further down while `found` points into `order`.
  std::string text = *found;
  if (!FilterLoadOrder::Contains(text, filterFile_)) return false;
  // A failed Delete only suppresses the message; the name is still taken out of the load order,
  // and the result comes from that last step.
  if (container->Delete(kFilterClass, filterFile_))
    messages_.Show("Quovara ISAPI Filter has been removed!", kCaption);
  FilterLoadOrder::Remove(text, filterFile_);
  container->Put(kLoadOrder, text);
  return container->SetInfo();
}

// ---- IIS 7 ----

bool IISEditor::ReadConfig(std::string& text, bool forWriting) const {
  // ReadWholeFile returns 0 on success. Asking for a writable file makes the editing steps fail
  // before any change when the file cannot be written.
  return ReadWholeFile(configPath_, text, forWriting ? QUOVARA_WHOLE_FILE_WRITABLE : 0) == 0;
}

bool IISEditor::WriteConfig(const std::string& old, const std::string& text) const {
  if (text == old) return true;  // nothing to change: the file keeps its bytes and time
  return AtomicFile().Replace(configPath_, text) == 0;
}

bool IISEditor::IsIIS7Available() {
  // Callers reach this check without the routing calls, so it sets up its own guard.
  RedirectionGuard guard(isWow64_);
  std::string text;
  if (!ReadConfig(text, true) || ApplicationHostText::IsUtf16(text)) return false;
  // Looks for the literal tag, so a root element with attributes or blanks inside its tag does not
  // count.
  return text.find("<configuration>") != std::string::npos;
}

bool IISEditor::IsInstalledIIS7() {
  std::string text;
  // A text search that ignores the restriction list; IsLoadedIIS7 parses the file and also
  // requires the entry to be allowed.
  return ReadConfig(text, false) && ApplicationHostText::ContainsFilter(text, filterFile_);
}

bool IISEditor::IsLoadedIIS7() {
  std::string text;
  if (!ReadConfig(text, false)) return false;
  FileSearch search{filterFile_};
  quovara_apphost_list_filters(text.data(), text.size(), FileSearch::OnIis7, &search, nullptr);
  return search.found;
}

bool IISEditor::InstallIIS7() {
  std::string text;
  if (!ReadConfig(text, true) || ApplicationHostText::IsUtf16(text)) return false;
  const std::string folder = WebServerSettings::InstallDir() + "/";
  // The folder goes into the attributes unescaped, so one such as "/opt/a&b/" is refused before
  // anything is edited.
  if (!ApplicationHostText::IsAttributeSafe(folder)) return false;
  // The edit works on a copy so that WriteConfig can compare the two. If Insert found no list to
  // add to, they are equal and the file is not written.
  std::string edited = text;
  if (!ApplicationHostText::Insert(edited, filterFile_, folder)) return false;
  return WriteConfig(text, edited);
}

bool IISEditor::UninstallIIS7() {
  std::string text;
  if (!ReadConfig(text, true) || ApplicationHostText::IsUtf16(text)) return false;
  std::string edited = text;
  // Also false when the filter is not registered, in which case nothing is written.
  if (!ApplicationHostText::Remove(edited, filterFile_)) return false;
  return WriteConfig(text, edited);
}

}  // namespace quovara
