// IISEditor: the routing and the IIS 6 and IIS 7 registration steps.
#include "iis/IISEditor.h"

#include "iis/FilterSearch.h"
#include "iis/MetabaseFilters.h"
#include "iis/RedirectionGuard.h"
#include "iis/WebServerSettings.h"
#include "platform/AtomicFile.h"
#include "platform/LogStream.h"
#include "platform/MachinePaths.h"
#include "platform/WholeFile.h"
#include "registration/AppHostReader.h"
#include "registration/ApplicationHostText.h"
#include "registration/FilterLoadOrder.h"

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

// The end of every message of an install that did not take.
constexpr const char* kNotInstalled = "\nQuovara ISAPI Filter has not been installed.";

}  // namespace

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

Status IISEditor::Install(bool iis7, bool x64) {
  ChooseFilterFile(x64);
  if (!iis7) {
    static_cast<void>(UninstallIIS6());  // none there is fine
    return InstallIIS6();
  }
  RedirectionGuard guard(isWow64_);
  return RegisterIIS7(true);
}

Status IISEditor::Uninstall(bool iis7, bool x64) {
  ChooseFilterFile(x64);
  if (!iis7) return UninstallIIS6();
  RedirectionGuard guard(isWow64_);
  return UninstallIIS7();
}

// ---- IIS 6 ----

Status IISEditor::ConnectionFailure() {
  messages_.Show(
      "Please make sure your machine has IIS installed and running.\n"
      "Quovara ISAPI filter is not compatible with IIS 7.0.",
      "Unable to connect to IIS");
  return Status::IOError("cannot open " + std::string(Metabase::kFiltersPath) + " in the metabase" +
                         (metabasePath_.empty() ? "" : " " + metabasePath_));
}

bool IISEditor::IsInstalledIIS6() {
  auto container = BindMetabaseFilters(metabasePath_);
  MetabaseValue order;
  if (container == nullptr || !container->Get(kLoadOrder, order)) return false;
  const std::string* text = LoadOrderText(order);
  return text != nullptr && FilterLoadOrder::Contains(*text, filterFile_);
}

Status IISEditor::NotLoaded(const std::string& why) {
  const Status status =
      Status::NotFound("after the edit the web server would not load " + filterFile_, why);
  messages_.Show("After the edit the web server would not load " + filterFile_ + ": " + why + "." +
                     kNotInstalled,
                 kCaption);
  return status;
}

Status IISEditor::NotInstalled(const Status& why) {
  messages_.Show(why.message() + "." + kNotInstalled, kCaption);
  return why;
}

Status IISEditor::InstallIIS6() {
  const std::string libraryPath = WebServerSettings::InstallDir() + kPathSeparator + filterFile_;
  auto container = BindMetabaseFilters(metabasePath_);
  if (container == nullptr) return ConnectionFailure();
  // A store without a load order gets one with the name alone, as an empty one would; a
  // load order that is not a text is not ours to replace.
  MetabaseValue order = std::string();
  container->Get(kLoadOrder, order);
  const std::string* text = LoadOrderText(order);
  if (text == nullptr) {
    return NotInstalled(Status::Corruption(std::string(kLoadOrder) + " of " +
                                           Metabase::kFiltersPath +
                                           " is a number, not a list of filter names"));
  }
  if (!FilterLoadOrder::Contains(*text, filterFile_)) {
    container->Put(kLoadOrder, FilterLoadOrder::Append(*text, filterFile_));
    if (Status committed = container->SetInfo(); !committed.ok()) return committed;
  }
  auto filter = container->GetObject(kFilterClass, filterFile_);
  if (filter == nullptr) filter = container->Create(kFilterClass, filterFile_);
  if (filter == nullptr)
    return Status::IOError("cannot create the " + std::string(kFilterClass) + " " + filterFile_ +
                           " in the metabase " + metabasePath_);
  filter->Put("FilterPath", libraryPath);
  filter->Put("FilterDescription", filterFile_);
  filter->Put("FilterFlags", kFilterFlags);
  if (Status committed = filter->SetInfo(); !committed.ok()) return committed;
  if (Status confirmed = ConfirmIIS6(libraryPath); !confirmed.ok()) return confirmed;
  messages_.Show("Quovara ISAPI Filter has been installed!", kCaption);
  return Status::OK();
}

Status IISEditor::UninstallIIS6() {
  auto container = BindMetabaseFilters(metabasePath_);
  if (container == nullptr) return ConnectionFailure();
  const std::string where = std::string(kLoadOrder) + " of " + Metabase::kFiltersPath;
  MetabaseValue order;
  if (!container->Get(kLoadOrder, order)) return Status::NotFound("no " + where);
  const std::string* found = LoadOrderText(order);
  if (found == nullptr)
    return Status::Corruption(where + " is a number, not a list of filter names");
  std::string text = *found;
  if (!FilterLoadOrder::Contains(text, filterFile_))
    return Status::NotFound(where + " does not list " + filterFile_);
  if (container->Delete(kFilterClass, filterFile_))
    messages_.Show("Quovara ISAPI Filter has been removed!", kCaption);
  FilterLoadOrder::Remove(text, filterFile_);
  container->Put(kLoadOrder, text);
  return container->SetInfo();
}

// ---- IIS 7 ----

bool IISEditor::ReadConfig(std::string& text) const {
  return ReadWholeFile(configPath_, text) == 0;
}

Status IISEditor::ReadConfigForEdit(std::string& text) const {
  if (const int error = ReadWholeFile(configPath_, text, QUOVARA_WHOLE_FILE_WRITABLE))
    return Status::SystemError("cannot open " + configPath_ + " to edit it", error);
  if (ApplicationHostText::IsUtf16(text))
    return Status::InvalidArgument("cannot edit " + configPath_, "it is written in UTF-16");
  return Status::OK();
}

Status IISEditor::WriteConfig(const std::string& old, const std::string& text) const {
  if (text == old) return Status::OK();  // nothing to change: the file keeps its bytes and time
  if (const int error = AtomicFile().Replace(configPath_, text))
    return Status::SystemError("cannot write " + configPath_, error);
  return Status::OK();
}

bool IISEditor::IsIIS7Available() {
  RedirectionGuard guard(isWow64_);
  std::string text;
  if (!ReadConfigForEdit(text).ok()) return false;
  return text.find("<configuration>") != std::string::npos;
}

bool IISEditor::IsInstalledIIS7() {
  std::string text;
  return ReadConfig(text) && ApplicationHostText::ContainsFilter(text, filterFile_);
}

bool IISEditor::IsLoadedIIS7() {
  std::string text;
  if (!ReadConfig(text)) return false;
  FilterSearch search{HasFileName, filterFile_};
  quovara_apphost_list_filters(text.data(), text.size(), FilterSearch::OnIis7, &search, nullptr);
  return search.allowed;
}

Status IISEditor::InstallIIS7() { return RegisterIIS7(false); }

Status IISEditor::RegisterIIS7(bool removeFirst) {
  std::string text;
  if (Status read = ReadConfigForEdit(text); !read.ok()) return read;
  const std::string folder = WebServerSettings::InstallDir(Registry::View::k64) + kPathSeparator;
  if (!ApplicationHostText::IsAttributeSafe(folder))
    return Status::InvalidArgument("the install folder " + folder +
                                   " cannot stand in an XML attribute");
  std::string edited = text;
  if (removeFirst)
    static_cast<void>(ApplicationHostText::Remove(edited, filterFile_));  // none there is fine
  if (Status inserted = ApplicationHostText::Insert(edited, filterFile_, folder); !inserted.ok()) {
    if (inserted.IsNotFound())
      return NotInstalled(Status::NotFound(configPath_ + " has " + inserted.message()));
    return Status::Corruption("cannot edit " + configPath_, inserted.message());
  }
  if (Status confirmed = ConfirmIIS7(edited, folder + filterFile_); !confirmed.ok())
    return confirmed;
  return WriteConfig(text, edited);
}

Status IISEditor::ConfirmIIS7(const std::string& text, const std::string& libraryPath) {
  FilterSearch search{IsPath, libraryPath};
  quovara_apphost_result result{};
  const quovara_apphost_code code = quovara_apphost_list_filters(
      text.data(), text.size(), FilterSearch::OnIis7, &search, &result);
  if (code != QUOVARA_APPHOST_OK && code != QUOVARA_APPHOST_STOPPED)
    return NotLoaded("the edited file cannot be read (" + std::string(result.reason) + ")");
  if (!search.listed) return NotLoaded("it is not in the global <isapiFilters> list");
  if (!search.allowed) return NotLoaded("<isapiCgiRestriction> does not allow " + libraryPath);
  return Status::OK();
}

Status IISEditor::UninstallIIS7() {
  std::string text;
  if (Status read = ReadConfigForEdit(text); !read.ok()) return read;
  std::string edited = text;
  if (Status removed = ApplicationHostText::Remove(edited, filterFile_); !removed.ok()) {
    if (removed.IsNotFound()) return Status::NotFound(configPath_ + " has " + removed.message());
    return Status::Corruption("cannot edit " + configPath_, removed.message());
  }
  return WriteConfig(text, edited);
}

}  // namespace quovara
