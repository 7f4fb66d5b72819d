// NginxMaster: a running nginx master process, found through its pid file, as the web
// server restart needs it: its pid, the program and the options it was started with, and
// its child processes (the workers, the cache manager and loader).
//
// nginx overwrites its command line with a process title, "nginx: master process "
// followed by its original arguments joined by single spaces; the options are read back
// from that title as nginx reads them: "-c FILE", "-p PREFIX", "-e LOG" and "-g
// DIRECTIVES", each with its value in the same word ("-cFILE") or in the words after it,
// up to the next option ("-g daemon on; master_process on;"), so that a configuration
// test can be run exactly on the configuration that master runs. A value holding a word
// that begins with "-", or two blanks in a row, cannot be told back from the title.
//
// A plain value read once by Find; children are read afresh on each call. One thread
// uses an object at a time.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace quovara {

// One process, told apart from a later process of the same pid by its start time.
struct ProcessIdentity {
  pid_t pid = 0;
  unsigned long long startTime = 0;  // in clock ticks after boot, as /proc gives it

  bool operator==(const ProcessIdentity&) const = default;
};

class NginxMaster {
 public:
  // The master whose pid `pidFile` holds; false when the file cannot be read, or its pid
  // is no running nginx master process.
  static bool Find(const std::string& pidFile, NginxMaster* master);

  // The options of a master's process title, each as one argument ("-c", "FILE", ...), in
  // the title's order; false when the title is no nginx master's. `program` gets the
  // title's first word, the program as it was started.
  static bool ParseTitle(const std::string& title, std::string* program,
                         std::vector<std::string>* options);

  pid_t pid() const { return self_.pid; }

  // "PROGRAM -t -q" followed by the master's own -c, -p, -e and -g options.
  std::vector<std::string> TestCommand() const;

  // True while the master is the process Find found.
  bool Running() const;

  // Its child processes now; none once it has gone.
  std::vector<ProcessIdentity> Children() const;

 private:
  ProcessIdentity self_;
  std::string program_;
  std::vector<std::string> options_;
};

}  // namespace quovara
