// PlatformSuite: the Win32 sides of the stand-ins the control panel uses, run under Wine:
// WOW64 detection and the file-system redirection guard (Wow64_win32.cpp), the registry's
// writes in the 64-bit view (RegistryWrite_win32.cpp), whole-file reads
// (WholeFile_win32.c), atomic replacement (AtomicFile_win32.cpp) and the service control
// manager (ServiceManager_win32.cpp), on a test service (TestService) it installs. Built
// for i686 and x86_64: in the 64-bit prefix of scripts/windows.sh the 32-bit build runs
// under WOW64.
//
//   PlatformSuite.exe NAME FOLDER
//
// works in FOLDER, under HKEY_LOCAL_MACHINE\software\QuovaraPlatformSuite and with the
// service "QuovaraTest-NAME", which it removes again. Prints one "PASS case" or
// "FAIL case: why" line per case and last "NAME: SUITE PASSED" only when all passed.
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/Registry.h"
#include "platform/ServiceManager.h"
#include "platform/WholeFile.h"
#include "platform/Wow64.h"
#include "platform/testing/SuiteTally.h"
#include "platform/windows/TestService.h"

namespace quovara {
namespace {

constexpr const char* kTestKey = "software\\QuovaraPlatformSuite";

struct Suite {
  std::string name;
  std::string folder;
  SuiteTally tally;  // the case lines and the summary

  std::string PathOf(const std::string& file) const { return folder + "\\" + file; }
  std::string Write(const std::string& file, const std::string& bytes) const {
    const std::string path = PathOf(file);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return path;
  }
};

std::string ReadBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

bool Exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Whether Windows itself is 64-bit, whatever this program's build.
bool WindowsIs64Bit() {
  SYSTEM_INFO info{};
  GetNativeSystemInfo(&info);
  return info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64;
}

// A 32-bit build on 64-bit Windows runs under WOW64.
bool ExpectWow64() { return sizeof(void*) == 4 && WindowsIs64Bit(); }

std::string SystemFolder() {
  char buffer[MAX_PATH] = {};
  GetSystemDirectoryA(buffer, MAX_PATH);
  return buffer;
}

std::string SystemWow64Folder() {
  char buffer[MAX_PATH] = {};
  if (GetSystemWow64DirectoryA(buffer, MAX_PATH) == 0) return "";
  return buffer;
}

void DetectsWow64(Suite& suite) {
  bool isWow64 = true;
  std::string why;
  if (!Wow64::IsWow64Process(isWow64)) why = "IsWow64Process is absent or failed";
  if (why.empty() && isWow64 != ExpectWow64()) {
    why = std::string("isWow64 is ") + (isWow64 ? "1" : "0") + " in a " +
          (sizeof(void*) == 4 ? "32" : "64") + "-bit program";
  }
  suite.tally.Report(std::string("Wow64/IsWow64Is") + (ExpectWow64() ? "1" : "0"), why);
}

// Inside the guard, the system folder's inetsrv is the real system32 one, as the IIS 7
// registration needs: a file made there is not in SysWOW64, and (under WOW64) a program
// without the guard does not see it at that path.
void GuardReachesSystem32(Suite& suite) {
  const std::string inetsrv = SystemFolder() + "\\inetsrv";
  const std::string probe = inetsrv + "\\QuovaraPlatformSuite.probe";
  const std::string wow64Probe = SystemWow64Folder() + "\\inetsrv\\QuovaraPlatformSuite.probe";
  std::string why;
  void* old = nullptr;
  const bool disabled = Wow64::DisableFsRedirection(old);
  if (ExpectWow64() && !disabled) why = "the redirection cannot be turned off";
  const bool madeFolder = CreateDirectoryA(inetsrv.c_str(), nullptr) != 0;
  if (why.empty() && !CloseHandle(CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr,
                                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr))) {
    why = "cannot make " + probe;
  }
  if (disabled && !Wow64::RevertFsRedirection(old)) why = "the redirection cannot be turned on";
  if (why.empty() && Exists(wow64Probe)) why = "the file went to " + wow64Probe;
  if (why.empty() && ExpectWow64() && Exists(probe)) why = "no redirection without the guard";
  const bool again = Wow64::DisableFsRedirection(old);
  if (why.empty() && !Exists(probe)) why = "the guard does not find " + probe;
  DeleteFileA(probe.c_str());
  if (madeFolder) RemoveDirectoryA(inetsrv.c_str());
  if (again) Wow64::RevertFsRedirection(old);
  suite.tally.Report("Wow64/GuardReachesSystem32", why);
}

// The value of `name` under kTestKey in the view `wow64Flag` names, through the registry's
// own calls; false when absent.
bool RawValue(REGSAM wow64Flag, const std::string& name, std::string& value) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kTestKey, 0, KEY_READ | wow64Flag, &key) != 0) {
    return false;
  }
  std::vector<char> buffer(8192, '\0');
  DWORD type = 0, size = static_cast<DWORD>(buffer.size() - 1);
  const LONG result = RegQueryValueExA(key, name.c_str(), nullptr, &type,
                                       reinterpret_cast<BYTE*>(buffer.data()), &size);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS || type != REG_SZ) return false;
  value = buffer.data();
  return true;
}

void DeleteTestKey() {
  RegDeleteKeyExA(HKEY_LOCAL_MACHINE, kTestKey, KEY_WOW64_64KEY, 0);
  RegDeleteKeyExA(HKEY_LOCAL_MACHINE, kTestKey, KEY_WOW64_32KEY, 0);
}

// The panel's mirroring: a value of any length written for the 64-bit view is there, and
// only there when this program's own view is the 32-bit one.
void MirrorsIntoThe64BitView(Suite& suite) {
  DeleteTestKey();
  const std::string longPath = "C:\\" + std::string(1500, 'q') + "\\quovara.ini";
  const bool ownIs64 = !ExpectWow64();
  std::string why, value;
  int rc = Registry::SetText(kTestKey, "MyConfig", longPath, Registry::View::k64);
  if (rc != 0) why = "SetText gave " + std::to_string(rc);
  if (why.empty() && (!RawValue(KEY_WOW64_64KEY, "MyConfig", value) || value != longPath)) {
    why = "the 64-bit view does not hold the whole value";
  }
  // On 32-bit Windows there is one view, which every flag names.
  if (why.empty() && RawValue(KEY_WOW64_32KEY, "MyConfig", value) != !WindowsIs64Bit()) {
    why = "the 32-bit view holds the value";
  }
  rc = Registry::SetText(kTestKey, "InstallDir", "C:\\Quovara", Registry::View::k64);
  if (why.empty() && rc != 0) why = "SetText of InstallDir gave " + std::to_string(rc);
  if (why.empty() &&
      Registry::ReadText(kTestKey, "InstallDir", Registry::View::k64) != "C:\\Quovara") {
    why = "ReadText does not read the 64-bit view";
  }
  const std::string own = Registry::ReadText(kTestKey, "InstallDir");
  if (why.empty() && (own == "C:\\Quovara") != ownIs64) why = "the own view reads \"" + own + "\"";
  DeleteTestKey();
  suite.tally.Report("Registry/SetTextMirrorsIntoThe64BitView", why);
}

void WritesAndDeletesInTheOwnView(Suite& suite) {
  DeleteTestKey();
  std::string why;
  if (Registry::SetText(kTestKey, "MyConfig", "C:\\a.ini") != 0) why = "SetText failed";
  if (why.empty() && Registry::ReadText(kTestKey, "MyConfig") != "C:\\a.ini") why = "not read back";
  if (why.empty() && Registry::DeleteValue(kTestKey, "myconfig") != 0) why = "DeleteValue failed";
  if (why.empty() && !Registry::ReadText(kTestKey, "MyConfig").empty()) why = "still there";
  if (why.empty() && Registry::DeleteValue(kTestKey, "MyConfig") != 0)
    why = "a missing value fails";
  DeleteTestKey();
  if (why.empty() && Registry::DeleteValue(kTestKey, "MyConfig") != 0) why = "a missing key fails";
  suite.tally.Report("Registry/SetTextAndDeleteValueInTheOwnView", why);
}

void ReadsWholeFiles(Suite& suite) {
  const std::string bytes("\xEF\xBB\xBF<configuration>\r\n\0tail", 25);
  suite.Write("whole.txt", bytes);
  suite.Write("empty.txt", "");
  // Another program holds this one open and lets others read it, not write it.
  const std::string held = suite.Write("held.txt", "x");
  HANDLE holder = CreateFileA(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  CreateDirectoryA(suite.PathOf("folder").c_str(), nullptr);
  const struct {
    const char* label;
    std::string path;
    int flags;
    size_t limit;
    int error;
    std::string text;
  } cases[] = {
      {"EveryByte", suite.PathOf("whole.txt"), 0, 0, 0, bytes},
      {"EveryByteWritable", suite.PathOf("whole.txt"), QUOVARA_WHOLE_FILE_WRITABLE, 0, 0, bytes},
      {"AtTheLimit", suite.PathOf("whole.txt"), 0, bytes.size(), 0, bytes},
      {"OverTheLimitIsEFBIG", suite.PathOf("whole.txt"), 0, bytes.size() - 1, EFBIG, ""},
      {"EmptyFile", suite.PathOf("empty.txt"), 0, 0, 0, ""},
      {"MissingIsENOENT", suite.PathOf("missing.txt"), 0, 0, ENOENT, ""},
      {"MissingFolderIsENOENT", suite.PathOf("none\\missing.txt"), 0, 0, ENOENT, ""},
      {"EmptyPathIsENOENT", "", 0, 0, ENOENT, ""},
      {"FolderIsEISDIR", suite.PathOf("folder"), 0, 0, EISDIR, ""},
      {"DeviceIsEINVAL", "NUL", 0, 0, EINVAL, ""},
      {"HeldAgainstWritersForWritingIsEACCES", held, QUOVARA_WHOLE_FILE_WRITABLE, 0, EACCES, ""},
      {"HeldAgainstWritersForReading", held, 0, 0, 0, "x"},
  };
  for (const auto& c : cases) {
    std::string text = "stale";
    const int error = ReadWholeFile(c.path, text, c.flags, c.limit);
    std::string why;
    if (error != c.error) {
      why = "error " + std::to_string(error) + ", not " + std::to_string(c.error);
    } else if (text != c.text) {
      why = "read " + std::to_string(text.size()) + " wrong bytes";
    }
    suite.tally.Report(std::string("WholeFile/") + c.label, why);
  }
  CloseHandle(holder);
}

// The names in the suite's folder that a replacement left behind (its temporary files).
std::vector<std::string> Leftovers(const Suite& suite) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found{};
  HANDLE search = FindFirstFileA(suite.PathOf(".*.tmp-*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do names.push_back(found.cFileName);
  while (FindNextFileA(search, &found));
  FindClose(search);
  return names;
}

void RemoveLeftovers(const Suite& suite) {
  for (const std::string& name : Leftovers(suite)) DeleteFileA(suite.PathOf(name).c_str());
}

void ReplacesWhole(Suite& suite) {
  const std::string fresh(3 * AtomicFile::kChunkSize + 5, 'n');
  const std::string path = suite.Write("replaced.ini", "old contents");
  std::string why;
  if (const int rc = AtomicFile().Replace(path, fresh)) why = "Replace gave " + std::to_string(rc);
  if (why.empty() && ReadBytes(path) != fresh) why = "the file is not the new contents";
  if (why.empty() && !Leftovers(suite).empty()) why = "left " + Leftovers(suite).front();
  suite.tally.Report("AtomicFile/ReplaceKeepsTheFileWhole", why);

  // ReplaceFileA keeps what the old file carried besides its bytes, as its attributes.
  why.clear();
  const std::string hidden = suite.Write("hidden.ini", "old contents");
  SetFileAttributesA(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN);
  if (const int rc = AtomicFile().Replace(hidden, "new"))
    why = "Replace gave " + std::to_string(rc);
  const DWORD attributes = GetFileAttributesA(hidden.c_str());
  if (why.empty() && (attributes & FILE_ATTRIBUTE_HIDDEN) == 0)
    why = "the file is no longer hidden";
  if (why.empty() && ReadBytes(hidden) != "new") why = "the file is not the new contents";
  suite.tally.Report("AtomicFile/ReplaceKeepsTheAttributes", why);

  why.clear();
  const std::string made = suite.PathOf("made.ini");
  DeleteFileA(made.c_str());
  if (const int rc = AtomicFile().Replace(made, "made")) why = "Replace gave " + std::to_string(rc);
  if (why.empty() && ReadBytes(made) != "made") why = "the new file is wrong";
  suite.tally.Report("AtomicFile/ReplaceMakesAMissingFile", why);

  why.clear();
  const int rc = AtomicFile().Replace(suite.PathOf("folder"), "x");
  if (rc != EISDIR) why = "a folder gave " + std::to_string(rc);
  suite.tally.Report("AtomicFile/FolderIsRefusedWithEISDIR", why);
}

// A step that fails leaves the old file and no temporary one; a crash leaves the old file.
void FailedStepsLeaveTheOldFile(Suite& suite) {
  using Step = AtomicFile::Step;
  const struct {
    const char* label;
    Step step;
    int fault;
    int result;
    bool replaced;
  } cases[] = {
      {"CreateTemp", Step::kCreateTemp, ENOSPC, ENOSPC, false},
      {"Write", Step::kWrite, ENOSPC, ENOSPC, false},
      {"Flush", Step::kFlush, EIO, EIO, false},
      {"KeepMode", Step::kKeepMode, EPERM, EPERM, false},
      {"Rename", Step::kRename, EACCES, EACCES, false},
      {"CrashBeforeRename", Step::kRename, AtomicFile::kCrash, ECANCELED, false},
      {"SyncFolder", Step::kSyncFolder, EIO, 0, true},
  };
  for (const auto& c : cases) {
    const std::string path = suite.Write("faulty.ini", "old contents");
    const AtomicFile file([&](Step step) { return step == c.step ? c.fault : 0; });
    const int rc = file.Replace(path, std::string(2 * AtomicFile::kChunkSize, 'n'));
    std::string why;
    if (rc != c.result) why = "Replace gave " + std::to_string(rc);
    const bool replaced = ReadBytes(path) != "old contents";
    if (why.empty() && replaced != c.replaced) why = replaced ? "replaced" : "not replaced";
    if (why.empty() && c.fault != AtomicFile::kCrash && !Leftovers(suite).empty()) {
      why = "left " + Leftovers(suite).front();
    }
    RemoveLeftovers(suite);
    suite.tally.Report(std::string("AtomicFile/Failed") + c.label, why);
  }
}

// The test service installed for one run, removed with the object.
class InstalledService {
 public:
  InstalledService(const std::string& name, const std::string& log) : name_(name) {
    manager_ = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (manager_ == nullptr) return;
    Remove();  // one a failed run left
    char program[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, program, MAX_PATH);
    service_ = CreateServiceA(manager_, name.c_str(), name.c_str(), SERVICE_ALL_ACCESS,
                              SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE,
                              TestServiceCommandLine(program, name, log).c_str(), nullptr, nullptr,
                              nullptr, nullptr, nullptr);
  }
  ~InstalledService() {
    if (service_ != nullptr) {
      SERVICE_STATUS status{};
      ControlService(service_, SERVICE_CONTROL_STOP, &status);
      Reaches(SERVICE_STOPPED);
      DeleteService(service_);
      CloseServiceHandle(service_);
    }
    if (manager_ != nullptr) CloseServiceHandle(manager_);
  }
  InstalledService(const InstalledService&) = delete;
  InstalledService& operator=(const InstalledService&) = delete;

  bool IsInstalled() const { return service_ != nullptr; }

  // Whether the service reaches `state` (QueryServiceStatus) within ten seconds.
  bool Reaches(DWORD state) const {
    for (int i = 0; i < 200; ++i) {
      SERVICE_STATUS status{};
      if (!QueryServiceStatus(service_, &status)) return false;
      if (status.dwCurrentState == state) return true;
      Sleep(50);
    }
    return false;
  }

 private:
  void Remove() {
    SC_HANDLE old = OpenServiceA(manager_, name_.c_str(), SERVICE_ALL_ACCESS);
    if (old == nullptr) return;
    SERVICE_STATUS status{};
    ControlService(old, SERVICE_CONTROL_STOP, &status);
    DeleteService(old);
    CloseServiceHandle(old);
  }

  std::string name_;
  SC_HANDLE manager_ = nullptr;
  SC_HANDLE service_ = nullptr;
};

// The restart's two calls on the test service: a running service accepts the stop, a
// stopped one starts, and the service program itself saw each stop and start; a stopped
// service refuses the stop, a running one the start, and a missing one both.
void StopsAndStartsAService(Suite& suite) {
  const std::string name = "QuovaraTest-" + suite.name;
  const std::string log = suite.PathOf("service.log");
  DeleteFileA(log.c_str());
  InstalledService installed(name, log);
  auto services = ServiceManager::System();
  std::string why;
  if (!installed.IsInstalled())
    why = "CreateServiceA failed, error " + std::to_string(GetLastError());
  const struct {
    const char* what;
    bool stop;
    bool accepted;
    DWORD state;
  } steps[] = {
      {"a stopped service refuses the stop", true, false, SERVICE_STOPPED},
      {"the first start", false, true, SERVICE_RUNNING},
      {"a running service refuses the start", false, false, SERVICE_RUNNING},
      {"the stop", true, true, SERVICE_STOPPED},
      {"the start again", false, true, SERVICE_RUNNING},
  };
  for (const auto& step : steps) {
    if (!why.empty()) break;
    const bool accepted = step.stop ? services->Stop(name) : services->Start(name);
    if (accepted != step.accepted) {
      why = std::string(step.what) + (accepted ? ": accepted" : ": refused");
    } else if (!installed.Reaches(step.state)) {
      why = std::string(step.what) + ": the service does not reach its state";
    }
  }
  if (why.empty() && ReadBytes(log) != "start\nstop\nstart\n") {
    why = "the service saw \"" + ReadBytes(log) + "\"";
  }
  suite.tally.Report("ServiceManager/StopsAndStartsTheTestService", why);

  why.clear();
  if (services->Stop("QuovaraNoSuchService")) why = "a missing service accepts the stop";
  if (why.empty() && services->Start("QuovaraNoSuchService")) why = "a missing service starts";
  suite.tally.Report("ServiceManager/MissingServiceRefusesBoth", why);
}

}  // namespace
}  // namespace quovara

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "service")
    return quovara::RunTestService(argv[2], argv[3]);
  if (argc != 3) {
    std::fprintf(stderr, "usage: PlatformSuite NAME FOLDER\n");
    return 2;
  }
  quovara::Suite suite{argv[1], argv[2], {}};
  quovara::DetectsWow64(suite);
  quovara::GuardReachesSystem32(suite);
  quovara::MirrorsIntoThe64BitView(suite);
  quovara::WritesAndDeletesInTheOwnView(suite);
  quovara::ReadsWholeFiles(suite);
  quovara::ReplacesWhole(suite);
  quovara::FailedStepsLeaveTheOldFile(suite);
  quovara::StopsAndStartsAService(suite);
  return suite.tally.Finish(suite.name);
}
