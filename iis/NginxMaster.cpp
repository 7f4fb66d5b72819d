// NginxMaster: the pid file, the process title and the process table of /proc.
#include "iis/NginxMaster.h"

#include <dirent.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace quovara {
namespace {

constexpr const char kMasterTitle[] = "nginx: master process ";

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A process's state, parent and start time from /proc/PID/stat; false when it is gone
// or has exited (a zombie).
bool ReadStat(pid_t pid, pid_t* parent, unsigned long long* startTime) {
  const std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
  // "PID (COMMAND) STATE PPID ..."; the command may hold blanks and parentheses.
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream fields(stat.substr(close + 1));
  std::string state;
  long long ppid = 0;
  fields >> state >> ppid;
  std::string skipped;
  for (int i = 0; i < 17; ++i) fields >> skipped;  // the fields up to the start time
  fields >> *startTime;
  *parent = static_cast<pid_t>(ppid);
  return !fields.fail() && state != "Z" && state != "X";
}

bool IsValueOption(char c) { return c == 'c' || c == 'p' || c == 'e' || c == 'g' || c == 's'; }

// Splits the title's arguments at single blanks.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) words.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

}  // namespace

bool NginxMaster::ParseTitle(const std::string& title, std::string* program,
                             std::vector<std::string>* options) {
  if (title.rfind(kMasterTitle, 0) != 0) return false;
  const std::vector<std::string> words = Words(title.substr(sizeof kMasterTitle - 1));
  if (words.empty()) return false;
  *program = words[0];
  options->clear();
  for (size_t i = 1; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word.size() < 2 || word[0] != '-') return false;  // nginx takes no such argument
    // Flags may stand together ("-tq"); a value option ends the word.
    size_t at = 1;
    while (at < word.size() && !IsValueOption(word[at])) ++at;
    if (at == word.size()) continue;
    const char option = word[at];
    std::string value = word.substr(at + 1);
    while (value.empty() || (i + 1 < words.size() && words[i + 1][0] != '-')) {
      if (i + 1 >= words.size()) return false;  // an option without its value
      value += (value.empty() ? "" : " ") + words[++i];
    }
    if (option == 's') continue;  // a signal: not part of the configuration
    options->push_back(std::string("-") + option);
    options->push_back(value);
  }
  return true;
}

bool NginxMaster::Find(const std::string& pidFile, NginxMaster* master) {
  const long pid = std::strtol(ReadText(pidFile).c_str(), nullptr, 10);
  if (pid <= 0) return false;
  NginxMaster found;
  found.self_.pid = static_cast<pid_t>(pid);
  pid_t parent = 0;
  if (!ReadStat(found.self_.pid, &parent, &found.self_.startTime)) return false;
  std::string title = ReadText("/proc/" + std::to_string(pid) + "/cmdline");
  title.resize(title.find('\0') == std::string::npos ? title.size() : title.find('\0'));
  if (!ParseTitle(title, &found.program_, &found.options_)) return false;
  *master = std::move(found);
  return true;
}

std::vector<std::string> NginxMaster::TestCommand() const {
  std::vector<std::string> command = {program_, "-t", "-q"};
  command.insert(command.end(), options_.begin(), options_.end());
  return command;
}

bool NginxMaster::Running() const {
  ProcessIdentity now{self_.pid, 0};
  pid_t parent = 0;
  return ReadStat(self_.pid, &parent, &now.startTime) && now == self_;
}

std::vector<ProcessIdentity> NginxMaster::Children() const {
  std::vector<ProcessIdentity> children;
  if (!Running()) return children;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return children;
  while (const dirent* entry = readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (pid <= 0 || *end != '\0') continue;
    ProcessIdentity child{static_cast<pid_t>(pid), 0};
    pid_t parent = 0;
    if (ReadStat(child.pid, &parent, &child.startTime) && parent == self_.pid)
      children.push_back(child);
  }
  closedir(proc);
  return children;
}

}  // namespace quovara
