// Fuzz target: the control panel's IniConfig on a configuration file of any bytes: load,
// save, load again. A save either fails and leaves the file as it was, or writes a file
// that loads to the same configuration again, and whose saves from then on write the
// very same bytes. (One round is not always enough for the bytes: a line above the first
// section that ends in a lone CR, followed by the blank line a new section gets, reads
// back as one CR LF line end, so the second save adds the blank line again.)
//
// Input: the file's bytes.
#include <string>

#include "config/IniConfig.h"
#include "fuzz/FuzzInput.h"

namespace quovara::fuzz {
namespace {

bool SameConfig(const IniConfig& a, const IniConfig& b) {
  return a.ipdb == b.ipdb && a.isServerVar == b.isServerVar && a.priority == b.priority &&
         a.redirection == b.redirection && a.logging == b.logging && a.ipdb6 == b.ipdb6 &&
         a.upperCaseValues == b.upperCaseValues && a.countryKeys == b.countryKeys &&
         a.countryValues == b.countryValues && a.mimeTypeKeys == b.mimeTypeKeys &&
         a.mimeTypeValues == b.mimeTypeValues && a.domainKeys == b.domainKeys &&
         a.domainValues == b.domainValues && a.countryCodeKeys == b.countryCodeKeys &&
         a.countryCodeValues == b.countryCodeValues && a.searchRobotKeys == b.searchRobotKeys &&
         a.searchRobotValues == b.searchRobotValues;
}

void Check(std::string_view bytes) {
  const std::string path = PrivateFolder() + "/quovara.ini";
  if (!WriteFile(path, bytes)) Fail("cannot write the input file");
  IniConfig first(path);
  if (!first.Save().ok()) {
    if (ReadFile(path) != bytes) Fail("a failed save changed the file");
    return;
  }
  IniConfig second(path);
  if (!second.Save().ok()) Fail("a saved file does not save again");
  const std::string saved = ReadFile(path);
  IniConfig third(path);
  if (!SameConfig(second, third)) Fail("a saved file loads to another configuration");
  if (!third.Save().ok() || ReadFile(path) != saved) Fail("a third save wrote other bytes");
}

}  // namespace
}  // namespace quovara::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quovara::fuzz::Check(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
