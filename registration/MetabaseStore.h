// MetabaseStore: the file that holds this platform's IIS 6 metabase, which is the web
// service's filters container "IIS://localhost/w3svc/Filters" (its properties, among them
// FilterLoadOrder) and its child objects (class IIsFilter, one per filter).
//
// The file is a text of lines; blank lines and lines starting with ";" are ignored.
// Properties before the first section belong to the container; a section line
// "[CLASS NAME]" opens a child object of that class and name. A property line is
// "NAME=S:TEXT" for a text or "NAME=I:NUMBER" for a 32-bit unsigned number; in a text,
// "\\", "\n" and "\r" stand for a backslash, a line feed and a carriage return. A store
// holds no zero byte. The one parser of this format is MetabaseReader (C), which also
// states the rules for names; Parse builds on it.
//
//   FilterLoadOrder=S:sspifilt,QuovaraFilter.so
//   [IIsFilter QuovaraFilter.so]
//   FilterPath=S:/usr/lib/quovara/QuovaraFilter.so
//   FilterFlags=I:131072
//
// The store exists only where it was created (`quovara iis create --flavour iis6`, or a
// test), so a machine without it has no IIS 6. A plain value type, owned by its user; not
// shared between threads. Metabase is the ADSI-like view over it, and edits the file with
// SetInText and DeleteInText, which change only the lines of what they edit: an
// operator's comments, blank lines and spelling of everything else stay byte for byte.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "platform/Status.h"

namespace quovara {

// A property value: a text or a 32-bit number.
using MetabaseValue = std::variant<std::string, uint32_t>;

struct MetabaseProperty {
  std::string name;
  MetabaseValue value;

  bool operator==(const MetabaseProperty& other) const = default;
};

struct MetabaseNode {
  std::string className;                     // "IIsFilters" for the container
  std::string name;                          // empty for the container
  std::vector<MetabaseProperty> properties;  // in file order

  // The property called `name` (without case), or nullptr.
  const MetabaseProperty* Find(const std::string& name) const;
  // Sets the property, replacing one of the same name (without case) or appending it.
  void Set(const std::string& name, const MetabaseValue& value);

  bool operator==(const MetabaseNode& other) const = default;
};

class MetabaseStore {
 public:
  // The store of this machine: SYSTEM/inetsrv/MetaBase.txt (SYSTEM from MachinePaths).
  static std::string DefaultPath();

  // True when `name` may name a property or child (not empty, no blank at either end, no
  // line break, "]", "=" or zero byte; not starting with ";" or "[").
  static bool IsValidName(const std::string& name);
  // True when `name` may name a class: a valid name without blanks.
  static bool IsValidClass(const std::string& name);

  // Parses a store text; Corruption "line N: reason" (and the store unchanged) when it is
  // malformed.
  Status Parse(const std::string& text);
  // The store as text, in the format above.
  std::string Serialize() const;

  // Reads and parses the file: IOError "cannot read PATH: why" when it is missing or
  // unreadable, Corruption "the metabase PATH is malformed: line N: reason".
  Status Load(const std::string& path);
  // Writes the store to `path` atomically (a new file gets mode 0666 less the umask):
  // IOError "cannot write PATH: why" when that fails.
  Status Save(const std::string& path) const;

  // The child of this name (without case), or nullptr.
  MetabaseNode* FindChild(const std::string& name);

  // Sets `properties` on the container (an empty `name`) or on the first child of that
  // name (without case) in a store text: the last line of a property of the same name
  // (without case) gets the new value after its "=", keeping the name as written; another
  // property gets a new line after the object's last property line (the section line of
  // a child without any). With `create`, the child must not exist and its section line
  // goes at the end of the text first. New lines end as the text's first line does ("\n"
  // or "\r\n"). False, with the text unchanged, when the text is malformed, the child is
  // missing (or already there, with `create`) or of another class, or a value cannot be
  // stored (a text with a zero byte).
  static bool SetInText(std::string& text, const std::string& className, const std::string& name,
                        const std::vector<MetabaseProperty>& properties, bool create);
  // Deletes the first child of this class and name (both without case) from a store text:
  // its section line and its property lines, keeping comment and blank lines. False, with
  // the text unchanged, when the text is malformed or has no such child.
  static bool DeleteInText(std::string& text, const std::string& className,
                           const std::string& name);

  // Equal in what a reader sees: the same objects and properties in the same order.
  bool operator==(const MetabaseStore& other) const = default;

  MetabaseNode container{"IIsFilters", "", {}};
  std::vector<MetabaseNode> children;
};

}  // namespace quovara
