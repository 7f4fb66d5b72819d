// NamedMutex: the stand-in for a Windows named mutex (CreateMutexA with initial ownership,
// WaitForSingleObject, ReleaseMutex, CloseHandle), as the control panel's relaunch uses
// one to keep two relaunches apart.
//
// The mutex is a lock file named after it in the machine's lock folder, ROOT/run/lock
// (world-writable and sticky; created so when missing), held with flock. Ownership
// belongs to the open file description, so the lock is held until the object releases
// it or the process ends, and a program this process starts does not inherit it (the
// file is opened close-on-exec). The file is opened without following a link and only
// when it is a regular file, so another user's link or pipe in the shared folder cannot
// redirect or block it.
//
// On Windows (NamedMutex_win32.cpp) it is the system's named mutex itself (CreateMutexA,
// OpenMutexA for one another user made, WaitForSingleObject, ReleaseMutex, CloseHandle),
// error() gives the Win32 error code, and the lock folder and its files do not exist.
//
// An object belongs to one thread; any number of objects may exist, each its own handle.
#pragma once

#include <string>

namespace quovara {

class NamedMutex {
 public:
  // What Create found.
  enum class Created {
    kOwned,          // a new mutex, now owned by this object
    kAlreadyExists,  // another handle owns it; this object has it open, not owned
    kFailed,         // it could not be opened (error() says why)
  };

  NamedMutex() = default;
  // Releases and closes the handle.
  ~NamedMutex();
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  // Opens the mutex `name` (creating its file) and takes it if no one holds it.
  Created Create(const std::string& name);

  // Waits without a time limit until this object owns the open mutex; false when none
  // is open or the wait fails.
  bool Wait();

  // What a wait that does not block found.
  enum class Tried {
    kOwned,   // the mutex is now owned by this object (or was already)
    kBusy,    // another handle owns it
    kFailed,  // none is open, or the test failed (error() says why)
  };
  // Takes the open mutex if no one else holds it, without waiting (a wait with a time
  // limit of 0); a caller that waits with a limit tries again between its pauses.
  Tried TryWait();

  // Gives up ownership; the handle stays open.
  void Release();

  // Releases and closes the handle.
  void Close();

  // True while this object owns the mutex.
  bool Owned() const { return owned_; }

  // The system error code of the last failed call, else 0.
  int error() const { return error_; }

  // The lock folder, and the lock file of the mutex `name` in it (on Windows, where the
  // mutex is a kernel object, its name).
  static std::string Folder();
  static std::string LockFile(const std::string& name);

 private:
#ifdef _WIN32
  void* handle_ = nullptr;  // the mutex's HANDLE
#else
  int fd_ = -1;
#endif
  bool owned_ = false;
  int error_ = 0;
};

}  // namespace quovara
