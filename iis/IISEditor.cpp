// IISEditor: the routing and the IIS 6 and IIS 7 registration steps.
#include "iis/IISEditor.h"

#include <cstring>

#include "iis/RedirectionGuard.h"
#include "iis/WebServerSettings.h"
#include "platform/AtomicFile.h"
#include "platform/MachinePaths.h"
#include "platform/WholeFile.h"
#include "registration/AppHostReader.h"
#include "registration/ApplicationHostText.h"
#include "registration/FilterLoadOrder.h"
#include "registration/Iis6FilterList.h"
#include "registration/Metabase.h"

namespace quovara {
namespace {

constexpr const char* kLoadOrder = "FilterLoadOrder";
constexpr const char* kFilterClass = "IIsFilter";
// SF_NOTIFY_ORDER_LOW, the low notification-priority flag of the filter interface.
constexpr uint32_t kFilterFlags = 0x20000;
constexpr const char* kCaption = "Quovara ISAPI Filter";

// The load order when it is a text, else nullptr.
const std::string* LoadOrderText(const MetabaseValue& value) {
  return std::get_if<std::string>(&value);
}

// True when the path's last component is `file`.
bool HasFileName(const char* path, const std::string& file) {
  const char* slash = std::strrchr(path, '/');
  return file == (slash != nullptr ? slash + 1 : path);
}

// Looks among the filters a reader lists for the library paths `matches` accepts: whether
// one is listed, and whether one listed is allowed to run (IIS 6 has no restriction list).
struct FilterSearch {
  bool (*matches)(const char* path, const std::string& wanted);
  const std::string& wanted;
  bool listed = false;
  bool allowed = false;

  static int OnIis6(const char*, const char* path, void* ctx) {
    FilterSearch* search = static_cast<FilterSearch*>(ctx);
    if (search->matches(path, search->wanted)) search->listed = search->allowed = true;
    return search->allowed ? 1 : 0;
  }
  static int OnIis7(const char*, const char* path, int allowed, void* ctx) {
    FilterSearch* search = static_cast<FilterSearch*>(ctx);
    if (search->matches(path, search->wanted)) {
      search->listed = true;
      search->allowed = search->allowed || allowed != 0;
    }
    return search->allowed ? 1 : 0;
  }
};

bool IsPath(const char* path, const std::string& wanted) { return wanted == path; }

// The end of every message of an install that did not take.
constexpr const char* kNotInstalled = "\nQuovara ISAPI Filter has not been installed.";

// The global list or lists that an Insert result says are missing.
std::string MissingLists(ApplicationHostText::Result result) {
  const std::string filters = "no <isapiFilters> element in <system.webServer>";
  const std::string restrictions =
      "no <isapiCgiRestriction> element in <system.webServer><security>";
  if (result == ApplicationHostText::Result::kNoFilterList) return filters;
  if (result == ApplicationHostText::Result::kNoRestrictionList) return restrictions;
  return filters + " and " + restrictions;
}

bool IsMissingList(ApplicationHostText::Result result) {
  return result == ApplicationHostText::Result::kNoFilterList ||
         result == ApplicationHostText::Result::kNoRestrictionList ||
         result == ApplicationHostText::Result::kNoLists;
}

}  // namespace

IISEditor::IISEditor(MessageSink& messages, int isWow64)
    : messages_(messages),
      isWow64_(isWow64),
      configPath_(MachinePaths::ApplicationHostConfig()),
      metabasePath_(MetabaseStore::DefaultPath()) {}

// COM is not used on this platform, so there is nothing to initialise or release.
IISEditor::~IISEditor() = default;

void IISEditor::ChooseFilterFile(bool x64) { filterFile_ = x64 ? kFilterFileX64 : kFilterFile; }

bool IISEditor::IsInstalled(bool iis7, bool x64) {
  ChooseFilterFile(x64);
  if (!iis7) return IsInstalledIIS6();
  RedirectionGuard guard(isWow64_);
  return IsInstalledIIS7();
}

bool IISEditor::IsLoaded(bool iis7, bool x64) {
  ChooseFilterFile(x64);
  if (!iis7) return IsLoadedIIS6();
  RedirectionGuard guard(isWow64_);
  return IsLoadedIIS7();
}

bool IISEditor::Install(bool iis7, bool x64) {
  ChooseFilterFile(x64);
  if (!iis7) {
    UninstallIIS6();
    return InstallIIS6();
  }
  RedirectionGuard guard(isWow64_);
  return RegisterIIS7(true);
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
  FilterSearch search{HasFileName, filterFile_};
  quovara_iis6_list_filters(metabasePath_.c_str(), FilterSearch::OnIis6, &search, nullptr);
  return search.allowed;
}

bool IISEditor::ConfirmIIS6(const std::string& libraryPath) {
  FilterSearch search{IsPath, libraryPath};
  quovara_metabase_result result{};
  if (quovara_iis6_list_filters(metabasePath_.c_str(), FilterSearch::OnIis6, &search, &result) <
      0) {
    ShowNotLoaded("the metabase cannot be read (" + std::string(result.reason) + ")");
    return false;
  }
  if (!search.allowed)
    ShowNotLoaded("no filter of FilterLoadOrder has the FilterPath " + libraryPath);
  return search.allowed;
}

void IISEditor::ShowNotLoaded(const std::string& why) {
  messages_.Show("After the edit the web server would not load " + filterFile_ + ": " + why + "." +
                     kNotInstalled,
                 kCaption);
}

bool IISEditor::InstallIIS6() {
  const std::string libraryPath = WebServerSettings::InstallDir() + "/" + filterFile_;
  auto container = Metabase::Bind(Metabase::kFiltersPath, metabasePath_);
  if (container == nullptr) {
    ShowConnectionFailure();
    return false;
  }
  // A store without a load order gets one with the name alone, as an empty one would; a
  // load order that is not a text is not ours to replace.
  MetabaseValue order = std::string();
  container->Get(kLoadOrder, order);
  const std::string* text = LoadOrderText(order);
  if (text == nullptr) {
    messages_.Show(std::string(kLoadOrder) + " of " + Metabase::kFiltersPath +
                       " is a number, not a list of filter names." + kNotInstalled,
                   kCaption);
    return false;
  }
  if (!FilterLoadOrder::Contains(*text, filterFile_)) {
    container->Put(kLoadOrder, FilterLoadOrder::Append(*text, filterFile_));
    if (!container->SetInfo()) return false;
  }
  auto filter = container->GetObject(kFilterClass, filterFile_);
  if (filter == nullptr) filter = container->Create(kFilterClass, filterFile_);
  if (filter == nullptr) return false;
  filter->Put("FilterPath", libraryPath);
  filter->Put("FilterDescription", filterFile_);
  filter->Put("FilterFlags", kFilterFlags);
  if (!filter->SetInfo() || !ConfirmIIS6(libraryPath)) return false;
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
  std::string text = *found;
  if (!FilterLoadOrder::Contains(text, filterFile_)) return false;
  if (container->Delete(kFilterClass, filterFile_))
    messages_.Show("Quovara ISAPI Filter has been removed!", kCaption);
  FilterLoadOrder::Remove(text, filterFile_);
  container->Put(kLoadOrder, text);
  return container->SetInfo();
}

// ---- IIS 7 ----

bool IISEditor::ReadConfig(std::string& text, bool forWriting) const {
  return ReadWholeFile(configPath_, text, forWriting ? QUOVARA_WHOLE_FILE_WRITABLE : 0) == 0;
}

bool IISEditor::WriteConfig(const std::string& old, const std::string& text) const {
  if (text == old) return true;  // nothing to change: the file keeps its bytes and time
  return AtomicFile().Replace(configPath_, text) == 0;
}

bool IISEditor::IsIIS7Available() {
  RedirectionGuard guard(isWow64_);
  std::string text;
  if (!ReadConfig(text, true) || ApplicationHostText::IsUtf16(text)) return false;
  return text.find("<configuration>") != std::string::npos;
}

bool IISEditor::IsInstalledIIS7() {
  std::string text;
  return ReadConfig(text, false) && ApplicationHostText::ContainsFilter(text, filterFile_);
}

bool IISEditor::IsLoadedIIS7() {
  std::string text;
  if (!ReadConfig(text, false)) return false;
  FilterSearch search{HasFileName, filterFile_};
  quovara_apphost_list_filters(text.data(), text.size(), FilterSearch::OnIis7, &search, nullptr);
  return search.allowed;
}

bool IISEditor::InstallIIS7() { return RegisterIIS7(false); }

bool IISEditor::RegisterIIS7(bool removeFirst) {
  std::string text;
  if (!ReadConfig(text, true) || ApplicationHostText::IsUtf16(text)) return false;
  const std::string folder = WebServerSettings::InstallDir() + "/";
  if (!ApplicationHostText::IsAttributeSafe(folder)) return false;
  std::string edited = text;
  if (removeFirst) ApplicationHostText::Remove(edited, filterFile_);  // none there is fine
  const ApplicationHostText::Result inserted =
      ApplicationHostText::Insert(edited, filterFile_, folder);
  if (IsMissingList(inserted))
    messages_.Show(configPath_ + " has " + MissingLists(inserted) + "." + kNotInstalled, kCaption);
  if (inserted != ApplicationHostText::Result::kDone) return false;
  return ConfirmIIS7(edited, folder + filterFile_) && WriteConfig(text, edited);
}

bool IISEditor::ConfirmIIS7(const std::string& text, const std::string& libraryPath) {
  FilterSearch search{IsPath, libraryPath};
  quovara_apphost_result result{};
  const quovara_apphost_code code = quovara_apphost_list_filters(
      text.data(), text.size(), FilterSearch::OnIis7, &search, &result);
  if (code != QUOVARA_APPHOST_OK && code != QUOVARA_APPHOST_STOPPED)
    ShowNotLoaded("the edited file cannot be read (" + std::string(result.reason) + ")");
  else if (!search.listed)
    ShowNotLoaded("it is not in the global <isapiFilters> list");
  else if (!search.allowed)
    ShowNotLoaded("<isapiCgiRestriction> does not allow " + libraryPath);
  return search.allowed;
}

bool IISEditor::UninstallIIS7() {
  std::string text;
  if (!ReadConfig(text, true) || ApplicationHostText::IsUtf16(text)) return false;
  std::string edited = text;
  if (ApplicationHostText::Remove(edited, filterFile_) != ApplicationHostText::Result::kDone)
    return false;
  return WriteConfig(text, edited);
}

}  // namespace quovara
