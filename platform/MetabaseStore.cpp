// MetabaseStore: parsing and writing the IIS 6 metabase file.
#include "platform/MetabaseStore.h"

#include <strings.h>

#include <cerrno>
#include <charconv>
#include <fstream>
#include <sstream>

#include "platform/AtomicFile.h"
#include "platform/MachinePaths.h"

namespace quovara {
namespace {

bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

bool Unescape(std::string_view text, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (++i == text.size()) return false;
    if (text[i] == '\\') out += '\\';
    else if (text[i] == 'n') out += '\n';
    else if (text[i] == 'r') out += '\r';
    else return false;
  }
  return true;
}

// "NAME=S:TEXT" or "NAME=I:NUMBER".
bool ParseProperty(std::string_view line, MetabaseProperty& property) {
  size_t eq = line.find('=');
  if (eq == std::string_view::npos || line.size() < eq + 3 || line[eq + 2] != ':') return false;
  property.name = std::string(line.substr(0, eq));
  if (!MetabaseStore::IsValidName(property.name)) return false;
  std::string_view value = line.substr(eq + 3);
  if (line[eq + 1] == 'S') {
    std::string text;
    if (!Unescape(value, text)) return false;
    property.value = text;
    return true;
  }
  if (line[eq + 1] != 'I' || value.empty()) return false;
  uint32_t number = 0;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (ec != std::errc() || end != value.data() + value.size()) return false;
  property.value = number;
  return true;
}

// "[CLASS NAME]".
bool ParseSection(std::string_view line, MetabaseNode& node) {
  if (line.size() < 2 || line.back() != ']') return false;
  std::string_view inner = line.substr(1, line.size() - 2);
  size_t space = inner.find(' ');
  if (space == std::string_view::npos) return false;
  node.className = std::string(inner.substr(0, space));
  node.name = std::string(inner.substr(space + 1));
  node.properties.clear();
  return MetabaseStore::IsValidName(node.className) && MetabaseStore::IsValidName(node.name);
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
  if (name.empty() || name.front() == ' ' || name.back() == ' ') return false;
  if (name.front() == ';' || name.front() == '[') return false;
  return name.find_first_of("\r\n]=") == std::string::npos;
}

bool MetabaseStore::Parse(const std::string& text) {
  MetabaseNode container{"IIsFilters", "", {}};
  std::vector<MetabaseNode> parsed;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      MetabaseNode node;
      if (!ParseSection(line, node)) return false;
      parsed.push_back(std::move(node));
      continue;
    }
    MetabaseProperty property;
    if (!ParseProperty(line, property)) return false;
    MetabaseNode& owner = parsed.empty() ? container : parsed.back();
    owner.Set(property.name, property.value);
  }
  this->container = std::move(container);
  children = std::move(parsed);
  return true;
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

bool MetabaseStore::Load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return false;
  return Parse(text.str());
}

bool MetabaseStore::Save(const std::string& path) const {
  return AtomicFile().Replace(path, Serialize()) == 0;
}

MetabaseNode* MetabaseStore::FindChild(const std::string& wanted) {
  for (MetabaseNode& child : children)
    if (SameName(child.name, wanted)) return &child;
  return nullptr;
}

}  // namespace quovara
