// IISEditor on Windows, IIS 6 through ADSI: the constructor initialises COM for the calling
// thread (CoInitialize with a null argument) and the destructor releases it; the filters
// container is bound with ADsGetObject (AdsiObject); whether IIS would load the library is
// read back through ADSI as IIS reads it: the name in FilterLoadOrder and the IIsFilter
// child of that name with its FilterPath. Where no IIS 6 is installed (Wine has no IIS
// provider for ADSI) nothing binds.
#include <windows.h>

#include "iis/FilterSearch.h"
#include "iis/IISEditor.h"
#include "iis/MetabaseFilters.h"
#include "platform/MachinePaths.h"
#include "registration/FilterLoadOrder.h"

namespace quovara {
namespace {

// The FilterPath of the filter `name` when FilterLoadOrder lists it; false when it does
// not, or the container or the child cannot be read.
bool LoadedFilterPath(const std::string& name, std::string& path) {
  auto container = BindMetabaseFilters("");
  MetabaseValue order;
  if (container == nullptr || !container->Get("FilterLoadOrder", order)) return false;
  const std::string* text = std::get_if<std::string>(&order);
  if (text == nullptr || !FilterLoadOrder::Contains(*text, name)) return false;
  auto filter = container->GetObject("IIsFilter", name);
  MetabaseValue value;
  if (filter == nullptr || !filter->Get("FilterPath", value)) return false;
  const std::string* found = std::get_if<std::string>(&value);
  if (found == nullptr) return false;
  path = *found;
  return true;
}

}  // namespace

std::unique_ptr<MetabaseObject> BindMetabaseFilters(const std::string&) {
  return AdsiObject::Bind(Metabase::kFiltersPath);
}

IISEditor::IISEditor(MessageSink& messages, int isWow64)
    : messages_(messages),
      isWow64_(isWow64),
      configPath_(MachinePaths::ApplicationHostConfig()),
      com_(SUCCEEDED(CoInitialize(nullptr))) {}

IISEditor::~IISEditor() {
  if (com_) CoUninitialize();
}

bool IISEditor::IsIIS6Available() { return BindMetabaseFilters(metabasePath_) != nullptr; }

bool IISEditor::IsLoadedIIS6() {
  std::string path;
  return LoadedFilterPath(filterFile_, path) && HasFileName(path.c_str(), filterFile_);
}

Status IISEditor::ConfirmIIS6(const std::string& libraryPath) {
  std::string path;
  if (!LoadedFilterPath(filterFile_, path))
    return NotLoaded("FilterLoadOrder does not list " + filterFile_ + " with a FilterPath");
  if (path != libraryPath)
    return NotLoaded("the FilterPath of " + filterFile_ + " is " + path + ", not " + libraryPath);
  return Status::OK();
}

}  // namespace quovara
