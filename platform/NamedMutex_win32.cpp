// NamedMutex on Windows: a named mutex of the system. Create is CreateMutexA with default
// security and initial ownership; a mutex that already existed (ERROR_ALREADY_EXISTS) is
// open but not owned, and one whose creation was refused (ERROR_ACCESS_DENIED, a mutex of
// another user) is opened for waiting with OpenMutexA, so either way the caller can wait
// for its holder. The waits are WaitForSingleObject (an abandoned mutex counts as taken),
// Release is ReleaseMutex, Close is CloseHandle. The lock folder and its files belong to
// the POSIX stand-in and have no Windows side.
#include <windows.h>

#include "platform/NamedMutex.h"

namespace quovara {

NamedMutex::~NamedMutex() { Close(); }

NamedMutex::Created NamedMutex::Create(const std::string& name) {
  Close();
  error_ = 0;
  if (name.empty()) {
    error_ = ERROR_INVALID_NAME;
    return Created::kFailed;
  }
  handle_ = CreateMutexA(nullptr, TRUE, name.c_str());
  const DWORD error = GetLastError();
  if (handle_ != nullptr && error != ERROR_ALREADY_EXISTS) {
    owned_ = true;
    return Created::kOwned;
  }
  if (handle_ == nullptr && error == ERROR_ACCESS_DENIED)
    handle_ = OpenMutexA(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, name.c_str());
  if (handle_ != nullptr) return Created::kAlreadyExists;
  error_ = static_cast<int>(GetLastError());
  return Created::kFailed;
}

bool NamedMutex::Wait() {
  if (handle_ == nullptr) {
    error_ = ERROR_INVALID_HANDLE;
    return false;
  }
  if (owned_) return true;
  const DWORD result = WaitForSingleObject(handle_, INFINITE);
  if (result != WAIT_OBJECT_0 && result != WAIT_ABANDONED) {
    error_ = static_cast<int>(GetLastError());
    return false;
  }
  owned_ = true;
  return true;
}

NamedMutex::Tried NamedMutex::TryWait() {
  if (handle_ == nullptr) {
    error_ = ERROR_INVALID_HANDLE;
    return Tried::kFailed;
  }
  // A mutex counts its owner's waits: one already owned is not taken a second time.
  if (owned_) return Tried::kOwned;
  switch (WaitForSingleObject(handle_, 0)) {
    case WAIT_OBJECT_0:
    case WAIT_ABANDONED:
      owned_ = true;
      return Tried::kOwned;
    case WAIT_TIMEOUT:
      return Tried::kBusy;
    default:
      error_ = static_cast<int>(GetLastError());
      return Tried::kFailed;
  }
}

void NamedMutex::Release() {
  if (handle_ != nullptr && owned_) ReleaseMutex(handle_);
  owned_ = false;
}

void NamedMutex::Close() {
  Release();
  if (handle_ != nullptr) CloseHandle(handle_);
  handle_ = nullptr;
}

// A named mutex here is a kernel object, not a file: what names the restart lock to a
// person is the mutex's own name.
std::string NamedMutex::LockFile(const std::string& name) { return name; }

}  // namespace quovara
