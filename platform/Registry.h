// Registry: the stand-in for the Windows registry, as far as Quovara uses it.
//
// The store is one text file in the profile-file format, MachinePaths::RegistryStore()
// ($QUOVARA_ROOT/etc/quovara/registry.ini): one section per key path under its hive,
// e.g. [HKEY_LOCAL_MACHINE\software\Quovara], one line per text value (MyConfig=...).
// The names of Quovara's own key and values are in config/QuovaraKey.h.
// Key paths and value names compare without case. There is one registry view here.
//
// Reading: open a key of HKEY_LOCAL_MACHINE for reading, then query text values, each
// into a 1024-byte buffer (at most 1023 characters). A missing store, key or value gives
// an empty text. Writing (SetText, DeleteValue) is the installation's role; tests and the
// demo use it to create the values the programs read. Writes replace the store atomically.
//
// A Registry object belongs to one thread at a time; the static calls may run on any
// thread, but writers of one store must not run concurrently.
#pragma once

#include <cstddef>
#include <string>

namespace quovara {

class Registry {
 public:
  // The only hive Quovara uses.
  static constexpr const char* kLocalMachine = "HKEY_LOCAL_MACHINE";

  // Size of the buffer a text value is read into, terminating zero included.
  static constexpr size_t kTextBufferSize = 1024;

  // Opens HKEY_LOCAL_MACHINE\keyPath (e.g. "software\\Quovara") for reading; false when
  // the store or the key does not exist. The store's location is fixed at this call.
  bool OpenKey(const std::string& keyPath);

  // True after a successful OpenKey.
  bool IsOpen() const { return open_; }

  // Reads the text value `name` of the open key into `text` (at most 1023 characters);
  // false, with `text` empty, when no key is open or the value does not exist.
  bool QueryText(const std::string& name, std::string& text) const;

  // Shorthand for OpenKey + QueryText: the value, or empty when anything is missing.
  static std::string ReadText(const std::string& keyPath, const std::string& name) {
    Registry key;
    std::string text;
    if (key.OpenKey(keyPath)) key.QueryText(name, text);
    return text;
  }

  // Writes the text value `name` under HKEY_LOCAL_MACHINE\keyPath, creating the store,
  // its folder and the key as needed. 0 on success, else a system error code (EINVAL for
  // a name or value that cannot be stored: a line break, a NUL, an "=" in the name).
  static int SetText(const std::string& keyPath, const std::string& name, const std::string& value);

  // Removes the value `name` of HKEY_LOCAL_MACHINE\keyPath. 0 on success (a missing
  // store, key or value included), else a system error code.
  static int DeleteValue(const std::string& keyPath, const std::string& name);

 private:
  static std::string SectionFor(const std::string& keyPath);

  bool open_ = false;
  std::string storePath_;
  std::string section_;
};

}  // namespace quovara
