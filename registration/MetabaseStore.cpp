// MetabaseStore: parsing and writing the IIS 6 metabase file.
#include "registration/MetabaseStore.h"

#include <algorithm>
#include <sstream>
#include <utility>

#include "platform/AsciiText.h"
#include "platform/AtomicFile.h"
#include "platform/MachinePaths.h"
#include "platform/WholeFile.h"
#include "registration/MetabaseReader.h"

namespace quovara {
namespace {

bool SameName(const std::string& a, const std::string& b) {
  return quovara_ascii_equal_nocase(a.data(), a.size(), b.data(), b.size()) != 0;
}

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

// Where an object's lines stand in a store text, as the reader gives them.
struct PropertyAt {
  std::string name;
  size_t equals;    // the "=" after the name
  size_t valueEnd;  // the end of the raw value
  quovara_metabase_line line;
};

struct ObjectAt {
  std::string className, name;
  quovara_metabase_line line;  // a child's section line
  std::vector<PropertyAt> properties;
};

struct Layout {
  ObjectAt container;
  std::vector<ObjectAt> children;

  static int OnProperty(const quovara_metabase_property* p, void* ctx) try {
    Layout* layout = static_cast<Layout*>(ctx);
    ObjectAt& owner = p->child == 0 ? layout->container : layout->children.back();
    owner.properties.push_back({p->name, p->name_at.end, p->value_at.end, p->line});
    return 0;
  } catch (...) {
    return 1;
  }
  static int OnChild(const quovara_metabase_child* c, void* ctx) try {
    static_cast<Layout*>(ctx)->children.push_back({c->class_name, c->name, c->line, {}});
    return 0;
  } catch (...) {
    return 1;
  }

  // Reads the layout of a well-formed text; false when the text is malformed.
  bool Read(const std::string& text) {
    static const quovara_metabase_callbacks kCallbacks = {OnProperty, OnChild, nullptr};
    container = ObjectAt{};
    children.clear();
    return quovara_metabase_read(text.data(), text.size(), &kCallbacks, this, nullptr) ==
           QUOVARA_METABASE_OK;
  }

  // The first child of this name (and class, when one is given), or nullptr.
  ObjectAt* Find(const std::string& wanted, const std::string* className = nullptr) {
    for (ObjectAt& child : children)
      if (SameName(child.name, wanted) &&
          (className == nullptr || SameName(child.className, *className)))
        return &child;
    return nullptr;
  }
};

// The line break of the text's first line, "\n" when it has none.
std::string LineBreakOf(const std::string& text) {
  const size_t lf = text.find('\n');
  return lf != std::string::npos && lf > 0 && text[lf - 1] == '\r' ? "\r\n" : "\n";
}

// "S:TEXT" or "I:NUMBER", as a property line holds the value after its "=".
std::string Encoded(const MetabaseValue& value) {
  if (const std::string* text = std::get_if<std::string>(&value)) return "S:" + Escape(*text);
  return "I:" + std::to_string(std::get<uint32_t>(value));
}

// Puts `line` (without its break) after the line `after`, or at the end of the text when
// `after` is null, with a break before it where the line before it has none.
void AddLine(std::string& text, const std::string& line, const quovara_metabase_line* after) {
  const std::string lineBreak = LineBreakOf(text);
  if (after != nullptr && after->next > after->text.end) {
    text.insert(after->next, line + lineBreak);
    return;
  }
  // The last line of the text, without a break of its own, or no line at all.
  const size_t end = after != nullptr ? after->next : text.size();
  const bool needsBreak = end > 0 && text[end - 1] != '\n';
  text.insert(end, (needsBreak ? lineBreak : std::string()) + line + lineBreak);
}

// Sets one property of the owner (the container when `name` is empty) in the text.
bool SetOne(std::string& text, const std::string& name, const MetabaseProperty& property) {
  Layout layout;
  if (!layout.Read(text)) return false;
  ObjectAt* owner = name.empty() ? &layout.container : layout.Find(name);
  if (owner == nullptr) return false;
  for (auto p = owner->properties.rbegin(); p != owner->properties.rend(); ++p) {
    if (SameName(p->name, property.name)) {
      text.replace(p->equals, p->valueEnd - p->equals, "=" + Encoded(property.value));
      return true;
    }
  }
  const std::string line = property.name + "=" + Encoded(property.value);
  if (!owner->properties.empty()) {
    AddLine(text, line, &owner->properties.back().line);
  } else if (!name.empty()) {
    AddLine(text, line, &owner->line);
  } else if (!layout.children.empty()) {
    text.insert(layout.children.front().line.text.start, line + LineBreakOf(text));
  } else {
    AddLine(text, line, nullptr);
  }
  return true;
}

// True when `edited` parses to exactly `expected`.
bool ParsesTo(const std::string& edited, const MetabaseStore& expected) {
  MetabaseStore found;
  return found.Parse(edited).ok() && found == expected;
}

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

Status MetabaseStore::Parse(const std::string& text) {
  static const quovara_metabase_callbacks kCallbacks = {Builder::OnProperty, Builder::OnChild,
                                                        nullptr};
  Builder built;
  quovara_metabase_result result;
  if (quovara_metabase_read(text.data(), text.size(), &kCallbacks, &built, &result) !=
      QUOVARA_METABASE_OK) {
    return Status::Corruption("line " + std::to_string(result.line) + ": " + result.reason);
  }
  container = std::move(built.container);
  children = std::move(built.children);
  return Status::OK();
}

std::string MetabaseStore::Serialize() const {
  std::ostringstream out;
  out << "; IIS 6 metabase: IIS://localhost/w3svc/Filters and its filters.\n";
  SerializeProperties(container, out);
  for (const MetabaseNode& child : children) {
    out << '[' << child.className << ' ' << child.name << "]\n";
    SerializeProperties(child, out);
  }
  return out.str();
}

Status MetabaseStore::Load(const std::string& path) {
  std::string text;
  if (const int error = ReadWholeFile(path, text))
    return Status::SystemError("cannot read " + path, error);
  Status parsed = Parse(text);
  if (parsed.ok()) return parsed;
  return Status::Corruption("the metabase " + path + " is malformed", parsed.message());
}

Status MetabaseStore::Save(const std::string& path) const {
  if (const int error = AtomicFile().Replace(path, Serialize()))
    return Status::SystemError("cannot write " + path, error);
  return Status::OK();
}

MetabaseNode* MetabaseStore::FindChild(const std::string& wanted) {
  for (MetabaseNode& child : children)
    if (SameName(child.name, wanted)) return &child;
  return nullptr;
}

bool MetabaseStore::SetInText(std::string& text, const std::string& className,
                              const std::string& name,
                              const std::vector<MetabaseProperty>& properties, bool create) {
  MetabaseStore expected;
  if (!expected.Parse(text).ok()) return false;
  MetabaseNode* owner = &expected.container;
  if (!name.empty()) {
    owner = expected.FindChild(name);
    if (create) {
      if (owner != nullptr || !IsValidClass(className) || !IsValidName(name)) return false;
      expected.children.push_back({className, name, {}});
      owner = &expected.children.back();
    }
    if (owner == nullptr || !SameName(owner->className, className)) return false;
  }
  for (const MetabaseProperty& p : properties) {
    const std::string* value = std::get_if<std::string>(&p.value);
    if (!IsValidName(p.name) || (value != nullptr && value->find('\0') != std::string::npos))
      return false;
    owner->Set(p.name, p.value);
  }

  std::string edited = text;
  if (create) AddLine(edited, "[" + className + " " + name + "]", nullptr);
  for (const MetabaseProperty& p : properties)
    if (!SetOne(edited, name, p)) return false;
  if (!ParsesTo(edited, expected)) return false;
  text = std::move(edited);
  return true;
}

bool MetabaseStore::DeleteInText(std::string& text, const std::string& className,
                                 const std::string& name) {
  MetabaseStore expected;
  Layout layout;
  if (!expected.Parse(text).ok() || !layout.Read(text)) return false;
  auto it =
      std::find_if(expected.children.begin(), expected.children.end(), [&](const MetabaseNode& c) {
        return SameName(c.name, name) && SameName(c.className, className);
      });
  const ObjectAt* child = layout.Find(name, &className);
  if (it == expected.children.end() || child == nullptr) return false;
  expected.children.erase(it);

  std::string edited = text;
  for (auto p = child->properties.rbegin(); p != child->properties.rend(); ++p)
    edited.erase(p->line.text.start, p->line.next - p->line.text.start);
  edited.erase(child->line.text.start, child->line.next - child->line.text.start);
  if (!ParsesTo(edited, expected)) return false;
  text = std::move(edited);
  return true;
}

}  // namespace quovara
