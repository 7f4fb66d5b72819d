// IISEditor on this platform's IIS 6 store: the binding of its filters container, and
// whether the web server's reader of the store (registration/Iis6FilterList, the one the
// nginx module reads it with) finds the library loaded. COM is not used here, so the
// constructor and destructor initialise and release nothing.
#include "iis/FilterSearch.h"
#include "iis/IISEditor.h"
#include "iis/MetabaseFilters.h"
#include "platform/MachinePaths.h"
#include "registration/Iis6FilterList.h"

namespace quovara {

std::unique_ptr<MetabaseObject> BindMetabaseFilters(const std::string& storePath) {
  return Metabase::Bind(Metabase::kFiltersPath, storePath);
}

IISEditor::IISEditor(MessageSink& messages, int isWow64)
    : messages_(messages),
      isWow64_(isWow64),
      configPath_(MachinePaths::ApplicationHostConfig()),
      metabasePath_(MetabaseStore::DefaultPath()) {}

IISEditor::~IISEditor() = default;

bool IISEditor::IsIIS6Available() { return BindMetabaseFilters(metabasePath_) != nullptr; }

bool IISEditor::IsLoadedIIS6() {
  FilterSearch search{HasFileName, filterFile_};
  quovara_iis6_list_filters(metabasePath_.c_str(), FilterSearch::OnIis6, &search, nullptr);
  return search.allowed;
}

Status IISEditor::ConfirmIIS6(const std::string& libraryPath) {
  FilterSearch search{IsPath, libraryPath};
  quovara_metabase_result result{};
  if (quovara_iis6_list_filters(metabasePath_.c_str(), FilterSearch::OnIis6, &search, &result) <
      0) {
    return NotLoaded("the metabase cannot be read (" + std::string(result.reason) + ")");
  }
  if (!search.allowed)
    return NotLoaded("no filter of FilterLoadOrder has the FilterPath " + libraryPath);
  return Status::OK();
}

}  // namespace quovara
