// MutexHolder: the child holds the mutex while reading a pipe, which ends when the
// parent closes its end (see MutexHolder.h).
#include "platform/testing/MutexHolder.h"

#include <sys/wait.h>
#include <unistd.h>

#include "platform/NamedMutex.h"

namespace quovara::testing {

MutexHolder::~MutexHolder() { Join(); }

bool MutexHolder::Start(const std::string& name) {
  int ready[2], hold[2];
  if (pipe(ready) != 0) return false;
  if (pipe(hold) != 0) {
    close(ready[0]);
    close(ready[1]);
    return false;
  }
  const pid_t child = fork();
  if (child == 0) {
    // The two pipes run opposite ways: the child reports on ready and waits on hold, so here it
    // drops the ends that the parent uses.
    close(ready[0]);
    // While the child kept its own copy of this write end, its read of hold[0] could never see the
    // pipe end.
    close(hold[1]);
    NamedMutex mutex;
    const char owned = mutex.Create(name) == NamedMutex::Created::kOwned ? 'y' : 'n';
    if (write(ready[1], &owned, 1) != 1) _exit(2);
    char byte;
    while (read(hold[0], &byte, 1) > 0) {
    }
    _exit(0);
  }
  // With this copy closed, a child that dies before it writes makes the read below return 0, and
  // Start gives false instead of waiting on.
  close(ready[1]);
  close(hold[0]);
  if (child < 0) {
    close(ready[0]);
    close(hold[1]);
    return false;
  }
  child_ = child;
  hold_ = hold[1];
  char owned = 0;
  const bool told = read(ready[0], &owned, 1) == 1;
  close(ready[0]);
  return told && owned == 'y';
}

void MutexHolder::Release() {
  if (hold_ >= 0) close(hold_);
  hold_ = -1;
}

bool MutexHolder::Join() {
  Release();
  if (child_ < 0) return false;
  int status = 0;
  const bool ended = waitpid(child_, &status, 0) == child_;
  // Forgetting the pid makes a later Join, such as the destructor's, return false at once.
  child_ = -1;
  return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace quovara::testing
