// Fuzz target: IIS 7's applicationHost.config reader and the registration edits on a file
// of any bytes. The reader reports elements whose bytes lie inside the text; an edit
// either leaves the text as it was or gives a well-formed text, and on a text without the
// filter's elements and without a self-closing list (which an install opens) an install
// followed by an uninstall gives back the very bytes.
//
// Input: the file's bytes.
#include <string>

#include "fuzz/FuzzInput.h"
#include "registration/AppHostReader.h"
#include "registration/ApplicationHostText.h"

namespace quovara::fuzz {
namespace {

constexpr const char* kName = "QuovaraFilter.so";
constexpr const char* kFolder = "/opt/quovara/";

struct Scan {
  size_t size;
  bool ours = false;         // a global filter element or restriction entry of the filter
  bool selfClosing = false;  // a global list written as one empty-element tag

  static int OnElement(const quovara_apphost_element* e, void* ctx) {
    Scan* scan = static_cast<Scan*>(ctx);
    if (e->start > e->end || e->end > scan->size) Fail("an element's bytes lie outside the text");
    if ((e->name != nullptr && std::string(e->name) == kName) ||
        (e->description != nullptr && std::string(e->description) == kName))
      scan->ours = true;
    if ((e->kind == QUOVARA_APPHOST_FILTERS_END || e->kind == QUOVARA_APPHOST_RESTRICTIONS_END) &&
        e->start == e->end)
      scan->selfClosing = true;
    return 0;
  }
  static int OnFilter(const char*, const char*, int, void*) { return 0; }
};

bool WellFormed(const std::string& text) {
  Scan scan{text.size()};
  return quovara_apphost_read(text.data(), text.size(), Scan::OnElement, &scan, nullptr) ==
         QUOVARA_APPHOST_OK;
}

void Check(const std::string& text) {
  Scan scan{text.size()};
  const bool wellFormed = quovara_apphost_read(text.data(), text.size(), Scan::OnElement, &scan,
                                               nullptr) == QUOVARA_APPHOST_OK;
  quovara_apphost_list_filters(text.data(), text.size(), Scan::OnFilter, nullptr, nullptr);

  std::string removed = text;
  if (ApplicationHostText::Remove(removed, kName).ok()) {
    if (!wellFormed || !WellFormed(removed)) Fail("an uninstall left a text that is not XML");
  } else if (removed != text) {
    Fail("a failed uninstall changed the text");
  }

  std::string installed = text;
  if (ApplicationHostText::Insert(installed, kName, kFolder).ok()) {
    if (!wellFormed || !WellFormed(installed)) Fail("an install left a text that is not XML");
    std::string back = installed;
    if (!scan.ours && !scan.selfClosing && ApplicationHostText::Remove(back, kName).ok() &&
        back != text)
      Fail("an uninstall did not undo an install");
  } else if (installed != text) {
    Fail("a failed install changed the text");
  }
}

}  // namespace
}  // namespace quovara::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quovara::fuzz::Check(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
