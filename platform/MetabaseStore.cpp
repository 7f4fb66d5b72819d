// MetabaseStore: parsing and writing the IIS 6 metabase file.
#include "platform/MetabaseStore.h"

#include <sstream>

#include "platform/AsciiText.h"
#include "platform/AtomicFile.h"
#include "platform/MachinePaths.h"
#include "platform/MetabaseReader.h"
#include "platform/WholeFile.h"

namespace quovara {
namespace {

bool SameName(const std::string& a, const std::string& b) {
  return quovara_ascii_equal_nocase(a.data(), a.size(), b.data(), b.size()) != 0;
}

// Keeps a text value on one line, since SerializeProperties ends each property with a line feed.
// The backslash is doubled as well, so that a backslash followed by the letter n comes out as two
// backslashes and n, distinct from a real line feed, which comes out as one backslash and n.
std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else
      out += c;
  }
  return out;
}

// Builds the store from the reader's walk; a property given twice keeps its last value.
struct Builder {
  MetabaseNode container{"IIsFilters", "", {}};
  std::vector<MetabaseNode> children;

  // The callbacks run inside C code: no exception may leave them.
  static int OnProperty(const quovara_metabase_property* p, void* ctx) try {
    Builder* b = static_cast<Builder*>(ctx);
    // Child 0 means the container. Any other number goes to the child added last, so OnChild must
    // have run before that child's first property: back() needs a non-empty vector.
    MetabaseNode& owner = p->child == 0 ? b->container : b->children.back();
    if (p->type == QUOVARA_METABASE_TEXT)
      owner.Set(p->name, std::string(p->text, p->text_len));
    else
      owner.Set(p->name, p->number);
    return 0;
  } catch (...) {
    return 1;
  }
  static int OnChild(const quovara_metabase_child* c, void* ctx) try {
    static_cast<Builder*>(ctx)->children.push_back({c->class_name, c->name, {}});
    return 0;
  } catch (...) {
    return 1;
  }
};

void SerializeProperties(const MetabaseNode& node, std::ostringstream& out) {
  for (const MetabaseProperty& p : node.properties) {
    if (const std::string* text = std::get_if<std::string>(&p.value))
      out << p.name << "=S:" << Escape(*text) << '\n';
    else
      out << p.name << "=I:" << std::get<uint32_t>(p.value) << '\n';
  }
}

}  // namespace

const MetabaseProperty* MetabaseNode::Find(const std::string& wanted) const {
  for (const MetabaseProperty& p : properties)
    if (SameName(p.name, wanted)) return &p;
  return nullptr;
}

// A match without regard to case replaces only the value: the property keeps its place and its
// first spelling, and may change between text and number. Setting "path" when "Path" exists leaves
// one property, still named "Path".
void MetabaseNode::Set(const std::string& wanted, const MetabaseValue& value) {
  for (MetabaseProperty& p : properties) {
    if (SameName(p.name, wanted)) {
      p.value = value;
      return;
    }
  }
  properties.push_back({wanted, value});
}

std::string MetabaseStore::DefaultPath() {
  return MachinePaths::SystemFolder() + "/inetsrv/MetaBase.txt";
}

bool MetabaseStore::IsValidName(const std::string& name) {
  return quovara_metabase_is_valid_name(name.data(), name.size()) != 0;
}

bool MetabaseStore::IsValidClass(const std::string& name) {
  return quovara_metabase_is_valid_class(name.data(), name.size()) != 0;
}

// Everything is collected in a local Builder and moved into the store only after the reader
// reports success, so a failed parse leaves the previous container and children as they were.
bool MetabaseStore::Parse(const std::string& text, std::string* error) {
  static const quovara_metabase_callbacks kCallbacks = {Builder::OnProperty, Builder::OnChild,
                                                        nullptr};
  Builder built;
  quovara_metabase_result result;
  if (quovara_metabase_read(text.data(), text.size(), &kCallbacks, &built, &result) !=
      QUOVARA_METABASE_OK) {
    if (error != nullptr) *error = "line " + std::to_string(result.line) + ": " + result.reason;
    return false;
  }
  container = std::move(built.container);
  children = std::move(built.children);
  return true;
}

std::string MetabaseStore::Serialize() const {
  std::ostringstream out;
  out << "; IIS 6 metabase: IIS://localhost/w3svc/Filters and its filters.\n";
  // The container's properties must come before the first bracketed header, because nothing else
  // in the output marks them as the container's own.
  SerializeProperties(container, out);
  for (const MetabaseNode& child : children) {
    out << '[' << child.className << ' ' << child.name << "]\n";
    SerializeProperties(child, out);
  }
  return out.str();
}

// A failed read returns before Parse and so leaves the store unchanged too. Only the read error
// names the path; a parse error gives the line and reason.
bool MetabaseStore::Load(const std::string& path, std::string* error) {
  std::string text;
  if (ReadWholeFile(path, text) != 0) {
    if (error != nullptr) *error = "cannot read " + path;
    return false;
  }
  return Parse(text, error);
}

bool MetabaseStore::Save(const std::string& path) const {
  return AtomicFile().Replace(path, Serialize()) == 0;
}

// Returns the first match, or null. The pointer goes into the children vector, so adding or
// removing children, or a successful Parse or Load, can leave it dangling.
MetabaseNode* MetabaseStore::FindChild(const std::string& wanted) {
  for (MetabaseNode& child : children)
    if (SameName(child.name, wanted)) return &child;
  return nullptr;
}

}  // namespace quovara
