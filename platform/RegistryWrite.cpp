// Registry: the writes to the store, through the profile-file engine's atomic edits.
#include <filesystem>
#include <system_error>

#include "platform/MachinePaths.h"
#include "platform/ProfileDocument.h"
#include "platform/ProfileFile.h"
#include "platform/Registry.h"

namespace quovara {

namespace {

// Values are stored in double quotes, so that the single-value read, which removes one
// pair of matching quotes and the blanks around them, gives back every byte.
std::string Quoted(const std::string& value) { return "\"" + value + "\""; }

}  // namespace

// One view here: `view` names the store every view shares.
int Registry::SetText(const std::string& keyPath, const std::string& name, const std::string& value,
                      View /*view*/) {
  if (name.empty() || !ProfileDocument::IsWritableKey(name) ||
      !ProfileDocument::IsWritableValue(value)) {
    return ProfileDocument::kInvalidText;
  }
  const std::string store = MachinePaths::RegistryStore();
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(store).parent_path(), ec);
  if (ec) return ec.value();
  return ProfileFile::WriteString(store, SectionFor(keyPath), name, Quoted(value));
}

int Registry::DeleteValue(const std::string& keyPath, const std::string& name) {
  const std::string store = MachinePaths::RegistryStore();
  return ProfileFile::Edit(store, [&](ProfileDocument& document) {
    return document.DeleteKey(SectionFor(keyPath), name);
  });
}

}  // namespace quovara
