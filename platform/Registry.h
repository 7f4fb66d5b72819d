// Registry: the stand-in for the Windows registry, as far as Quovara uses it.
//
// The store is one text file in the profile-file format, MachinePaths::RegistryStore()
// ($QUOVARA_ROOT/etc/quovara/registry.ini): one section per key path under its hive,
// e.g. [HKEY_LOCAL_MACHINE\software\Quovara], one line per text value (MyConfig=...).
// The names of Quovara's own key and values are in config/QuovaraKey.h.
// Key paths and value names compare without case. There is one registry view here: the
// view asked for is ignored.
//
// On Windows (Registry_win32.cpp, RegistryWrite_win32.cpp) the calls are the registry's
// own, on HKEY_LOCAL_MACHINE, in the view asked for: kOwn, the running program's (a 32-bit
// program on 64-bit Windows sees the 32-bit view, under Wow6432Node), or k64, the 64-bit
// view (KEY_WOW64_64KEY), where the 64-bit filter reads. Writes there give the Win32 error
// code of the failed call.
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

  // The registry view a call works in (see above; one view here).
  enum class View { kOwn, k64 };

  // Opens HKEY_LOCAL_MACHINE\keyPath (e.g. "software\\Quovara") for reading; false when
  // the store or the key does not exist. The store's location is fixed at this call.
  bool OpenKey(const std::string& keyPath, View view = View::kOwn);

  // True after a successful OpenKey.
  bool IsOpen() const { return open_; }

  // Reads the text value `name` of the open key into `text` (at most 1023 characters);
  // false, with `text` empty, when no key is open or the value does not exist.
  bool QueryText(const std::string& name, std::string& text) const;

  // Shorthand for OpenKey + QueryText: the value, or empty when anything is missing.
  static std::string ReadText(const std::string& keyPath, const std::string& name,
                              View view = View::kOwn) {
    Registry key;
    std::string text;
    if (key.OpenKey(keyPath, view)) key.QueryText(name, text);
    return text;
  }

  // Writes the text value `name` under HKEY_LOCAL_MACHINE\keyPath, creating the store,
  // its folder and the key as needed. 0 on success, else a system error code (EINVAL for
  // a name or value that cannot be stored: a line break, a NUL, an "=" in the name).
  static int SetText(const std::string& keyPath, const std::string& name, const std::string& value,
                     View view = View::kOwn);

  // Removes the value `name` of HKEY_LOCAL_MACHINE\keyPath. 0 on success (a missing
  // store, key or value included), else a system error code.
  static int DeleteValue(const std::string& keyPath, const std::string& name);

 private:
  static std::string SectionFor(const std::string& keyPath);

  bool open_ = false;
  View view_ = View::kOwn;
  std::string storePath_;
  std::string section_;
};

}  // namespace quovara
