// PlatformSuite: the Win32 sides of the stand-ins the control panel uses, run under Wine:
// WOW64 detection and the file-system redirection guard (Wow64_win32.cpp), the registry's
// writes in the 64-bit view (RegistryWrite_win32.cpp), whole-file reads
// (WholeFile_win32.c), atomic replacement (AtomicFile_win32.cpp), the service control
// manager (ServiceManager_win32.cpp), on a test service (TestService) it installs, and the
// folder access rights (FolderAcl_win32.cpp, GrantedDescriptor_win32.cpp) and IIS 7's
// file in the system folder (MachinePaths_win32.cpp). Built
// for i686 and x86_64: in the 64-bit prefix of scripts/windows.sh the 32-bit build runs
// under WOW64.
//
//   PlatformSuite.exe NAME FOLDER
//
// works in FOLDER, under HKEY_LOCAL_MACHINE\software\QuovaraPlatformSuite and with the
// service "QuovaraTest-NAME", which it removes again. Prints one "PASS case" or
// "FAIL case: why" line per case ("SKIP case: why" for one this Wine cannot show) and last
// "NAME: SUITE PASSED" only when all passed.
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/FolderAcl.h"
#include "platform/GrantedDescriptor_win32.h"
#include "platform/MachinePaths.h"
#include "platform/Registry.h"
#include "platform/ServiceManager.h"
#include "platform/WholeFile.h"
#include "platform/Wow64.h"
#include "platform/testing/SuiteTally.h"
#include "platform/windows/MachineFacts.h"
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

// IIS 7's file is in the machine's system folder; written through that path inside the
// redirection guard, whole and atomically as the registration writes it, it lands in the
// real system32 (under WOW64: not in SysWOW64, and seen without the guard only through
// Sysnative) and reads back there.
void ApplicationHostConfigIsInSystem32(Suite& suite) {
  const std::string path = MachinePaths::ApplicationHostConfig();
  const std::string expected = SystemFolder() + "\\inetsrv\\config\\ApplicationHost.config";
  std::string why;
  if (path != expected) why = "the path is \"" + path + "\", not \"" + expected + "\"";
  suite.tally.Report("MachinePaths/ApplicationHostConfigIsInTheSystemFolder", why);

  why.clear();
  const std::string bytes = "\xEF\xBB\xBF<configuration>\r\n</configuration>\r\n";
  const std::string folders[] = {SystemFolder() + "\\inetsrv",
                                 SystemFolder() + "\\inetsrv\\config"};
  void* old = nullptr;
  const bool disabled = Wow64::DisableFsRedirection(old);
  if (ExpectWow64() && !disabled) why = "the redirection cannot be turned off";
  bool made[2] = {};
  for (int i = 0; i < 2; ++i) made[i] = CreateDirectoryA(folders[i].c_str(), nullptr) != 0;
  const bool existed = Exists(path);
  if (why.empty() && existed) why = path + " is there already";
  if (why.empty()) {
    if (const int rc = AtomicFile().Replace(path, bytes))
      why = "Replace gave " + std::to_string(rc);
  }
  std::string text;
  if (why.empty() &&
      (ReadWholeFile(path, text, QUOVARA_WHOLE_FILE_WRITABLE, 0) != 0 || text != bytes))
    why = "the file does not read back inside the guard";
  if (disabled) Wow64::RevertFsRedirection(old);
  const std::string wow64 = SystemWow64Folder() + "\\inetsrv\\config\\ApplicationHost.config";
  const std::string sysnative = SystemFolder().substr(0, SystemFolder().rfind('\\')) +
                                "\\Sysnative\\inetsrv\\config\\ApplicationHost.config";
  if (why.empty() && !SystemWow64Folder().empty() && Exists(wow64))
    why = "the file went to " + wow64;
  if (why.empty() && ExpectWow64() && Exists(path)) why = "no redirection without the guard";
  if (why.empty() && ExpectWow64() && ReadBytes(sysnative) != bytes)
    why = "the file is not in the real system32 (" + sysnative + ")";
  const bool again = Wow64::DisableFsRedirection(old);
  if (!existed) DeleteFileA(path.c_str());
  for (int i = 1; i >= 0; --i) {
    if (made[i]) RemoveDirectoryA(folders[i].c_str());
  }
  if (again) Wow64::RevertFsRedirection(old);
  suite.tally.Report("MachinePaths/ApplicationHostConfigWrittenInTheGuardIsInSystem32", why);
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

// One access-allowed entry of a DACL, as the folder-rights cases build and read them: the
// account by its well-known SID (WinNullSid for any other account or kind of entry).
struct AllowedEntry {
  WELL_KNOWN_SID_TYPE account;
  DWORD mask;
  BYTE flags;

  bool operator==(const AllowedEntry&) const = default;
};
using Entries = std::vector<AllowedEntry>;

std::vector<BYTE> WellKnownSid(WELL_KNOWN_SID_TYPE type) {
  std::vector<BYTE> sid(SECURITY_MAX_SID_SIZE);
  DWORD size = static_cast<DWORD>(sid.size());
  if (!CreateWellKnownSid(type, nullptr, sid.data(), &size)) return {};
  sid.resize(size);
  return sid;
}

constexpr WELL_KNOWN_SID_TYPE kAccounts[] = {WinWorldSid, WinBuiltinAdministratorsSid,
                                             WinBuiltinUsersSid};
constexpr BYTE kBoth = CONTAINER_INHERIT_ACE | OBJECT_INHERIT_ACE;

// An in-memory descriptor with a DACL of `entries` (none when `dacl` is 0, a null one when
// it is 1) and the control bits `control`.
class TestDescriptor {
 public:
  TestDescriptor(const Entries& entries, SECURITY_DESCRIPTOR_CONTROL control, int dacl = 2)
      : acl_(1024) {
    InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION);
    auto* acl = reinterpret_cast<PACL>(acl_.data());
    InitializeAcl(acl, static_cast<DWORD>(acl_.size()), ACL_REVISION);
    for (const AllowedEntry& entry : entries) {
      std::vector<BYTE> sid = WellKnownSid(entry.account);
      ok_ = ok_ && AddAccessAllowedAceEx(acl, ACL_REVISION, entry.flags, entry.mask, sid.data());
    }
    if (dacl > 0)
      ok_ = ok_ && SetSecurityDescriptorDacl(&descriptor_, TRUE, dacl == 2 ? acl : nullptr, FALSE);
    if (control != 0) ok_ = ok_ && SetSecurityDescriptorControl(&descriptor_, control, control);
  }
  bool ok() const { return ok_; }
  PSECURITY_DESCRIPTOR get() { return &descriptor_; }

 private:
  std::vector<BYTE> acl_;
  SECURITY_DESCRIPTOR descriptor_{};
  bool ok_ = true;
};

// The DACL's entries and the control bits of `descriptor`; false when a call fails.
bool ReadEntries(PSECURITY_DESCRIPTOR descriptor, Entries& entries,
                 SECURITY_DESCRIPTOR_CONTROL& control) {
  entries.clear();
  BOOL present = FALSE, defaulted = FALSE;
  PACL acl = nullptr;
  DWORD revision = 0;
  if (!GetSecurityDescriptorDacl(descriptor, &present, &acl, &defaulted) ||
      !GetSecurityDescriptorControl(descriptor, &control, &revision))
    return false;
  ACL_SIZE_INFORMATION info{};
  if (present && acl != nullptr && !GetAclInformation(acl, &info, sizeof(info), AclSizeInformation))
    return false;
  for (DWORD i = 0; i < info.AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(acl, i, &ace)) return false;
    const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
    AllowedEntry entry{WinNullSid, allowed->Mask, allowed->Header.AceFlags};
    for (WELL_KNOWN_SID_TYPE account : kAccounts) {
      if (allowed->Header.AceType == ACCESS_ALLOWED_ACE_TYPE &&
          EqualSid(const_cast<DWORD*>(&allowed->SidStart), WellKnownSid(account).data()))
        entry.account = account;
    }
    entries.push_back(entry);
  }
  return true;
}

// The DACL of `path` read back through GetFileSecurityA.
bool ReadDacl(const std::string& path, Entries& entries, SECURITY_DESCRIPTOR_CONTROL& control) {
  DWORD size = 0;
  GetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &size);
  std::vector<BYTE> descriptor(size + 1);
  return GetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, descriptor.data(), size,
                          &size) &&
         ReadEntries(descriptor.data(), entries, control);
}

bool SetDacl(const std::string& path, const Entries& entries) {
  TestDescriptor descriptor(entries, 0);
  return descriptor.ok() &&
         SetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, descriptor.get());
}

std::string Describe(const Entries& entries) {
  std::string text;
  char line[64];
  for (const AllowedEntry& entry : entries) {
    std::snprintf(line, sizeof line, "[sid %d mask %08lx flags %x]",
                  static_cast<int>(entry.account), entry.mask, entry.flags);
    text += line;
  }
  return text.empty() ? "no entry" : text;
}

// The grant's new descriptor, built in memory from old ones: the explicit entries less the
// account's, the new entry with both inheritance flags, the inherited entries (all those
// from the first inherited one on), and the old inheritance control bit.
void BuildsTheGrantedDescriptor(Suite& suite) {
  constexpr DWORD kRead = FILE_GENERIC_READ, kWrite = FILE_GENERIC_WRITE;
  const AllowedEntry fresh{WinWorldSid, GENERIC_ALL, kBoth};
  const struct {
    const char* label;
    Entries old;
    SECURITY_DESCRIPTOR_CONTROL oldControl;
    int dacl;
    Entries entries;
    SECURITY_DESCRIPTOR_CONTROL control;  // of the inheritance bits
  } cases[] = {
      {"NoDacl", {}, 0, 0, {fresh}, 0},
      {"NullDacl", {}, 0, 1, {fresh}, 0},
      {"EmptyDacl", {}, 0, 2, {fresh}, 0},
      {"ExplicitThenNewThenInherited",
       {{WinWorldSid, kRead, 0},
        {WinBuiltinAdministratorsSid, GENERIC_ALL, kBoth},
        {WinBuiltinUsersSid, kRead, INHERITED_ACE},
        {WinWorldSid, kWrite, INHERITED_ACE}},
       0,
       2,
       {{WinBuiltinAdministratorsSid, GENERIC_ALL, kBoth},
        fresh,
        {WinBuiltinUsersSid, kRead, INHERITED_ACE},
        {WinWorldSid, kWrite, INHERITED_ACE}},
       0},
      {"EveryExplicitEntryOfTheAccountGoes",
       {{WinWorldSid, kRead, 0}, {WinBuiltinUsersSid, kRead, 0}, {WinWorldSid, kWrite, kBoth}},
       0,
       2,
       {{WinBuiltinUsersSid, kRead, 0}, fresh},
       0},
      {"ExplicitAfterAnInheritedEntryIsKept",
       {{WinBuiltinUsersSid, kRead, INHERITED_ACE}, {WinWorldSid, kRead, 0}},
       0,
       2,
       {fresh, {WinBuiltinUsersSid, kRead, INHERITED_ACE}, {WinWorldSid, kRead, 0}},
       0},
      {"AutoInheritedBitsCarried",
       {{WinBuiltinUsersSid, kRead, 0}},
       SE_DACL_AUTO_INHERITED | SE_DACL_PROTECTED,
       2,
       {{WinBuiltinUsersSid, kRead, 0}, fresh},
       SE_DACL_AUTO_INHERIT_REQ | SE_DACL_AUTO_INHERITED},
      {"ProtectedBitCarried",
       {{WinBuiltinUsersSid, kRead, 0}},
       SE_DACL_PROTECTED,
       2,
       {{WinBuiltinUsersSid, kRead, 0}, fresh},
       SE_DACL_PROTECTED},
  };
  constexpr SECURITY_DESCRIPTOR_CONTROL kInheritanceBits =
      SE_DACL_AUTO_INHERIT_REQ | SE_DACL_AUTO_INHERITED | SE_DACL_PROTECTED;
  const std::vector<BYTE> everyone = WellKnownSid(WinWorldSid);
  for (const auto& c : cases) {
    TestDescriptor old(c.old, c.oldControl, c.dacl);
    GrantedDescriptor granted;
    Entries entries;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    std::string why;
    if (!old.ok()) why = "cannot build the old descriptor";
    if (why.empty() && !granted.Build(old.get(), const_cast<BYTE*>(everyone.data()), GENERIC_ALL))
      why = "Build failed";
    if (why.empty() && !ReadEntries(granted.get(), entries, control)) why = "cannot read it";
    if (why.empty() && entries != c.entries) why = "the DACL is " + Describe(entries);
    if (why.empty() && (control & kInheritanceBits) != c.control)
      why = "the control bits are " + std::to_string(control);
    if (why.empty() && !IsValidSecurityDescriptor(granted.get())) why = "not a valid descriptor";
    suite.tally.Report(std::string("FolderAcl/Builds") + c.label, why);
  }
}

// Whether this Wine keeps the descriptor set on a file as it was given. Upstream Wine makes
// the descriptor it reports up from the Unix mode bits (wine-staging keeps the given one
// in the extended attribute user.wine.sd), so an entry's flags and order do not come back.
bool KeepsDescriptors(const std::string& path) {
  const Entries probe = {{WinBuiltinUsersSid, FILE_GENERIC_READ, 0}};
  Entries read;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  return SetDacl(path, probe) && ReadDacl(path, read, control) && read == probe;
}

// The grant on a real folder, read back through GetFileSecurityA: the folder becomes
// writable for Everyone; where the descriptor is kept as written, the entry stands with
// both inheritance flags where it belongs and a file made in the folder later inherits it.
// A grant that must fail leaves the DACL as it was.
void GrantsFolderAccess(Suite& suite) {
  constexpr unsigned kAll = FolderAcl::kRead | FolderAcl::kWrite | FolderAcl::kSearch;
  const std::string folder = suite.PathOf("logs");
  CreateDirectoryA(folder.c_str(), nullptr);
  const Entries usersRead = {{WinBuiltinUsersSid, FILE_GENERIC_READ, 0}};
  Entries read;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  std::string why;
  if (!SetDacl(folder, usersRead)) why = "cannot set the folder's first DACL";
  if (why.empty() && !FolderAcl::Grant(folder, "Everyone", kAll)) why = "Grant failed";
  if (why.empty() && !ReadDacl(folder, read, control)) why = "cannot read the DACL back";
  bool writable = false;
  for (const AllowedEntry& entry : read) {
    const DWORD write = FILE_WRITE_DATA | FILE_APPEND_DATA;
    writable = writable || (entry.account == WinWorldSid &&
                            ((entry.mask & write) == write || entry.mask == GENERIC_ALL));
  }
  if (why.empty() && !writable) why = "Everyone may not write: " + Describe(read);
  suite.tally.Report("FolderAcl/GrantLetsEveryoneWrite", why);

  const struct {
    const char* label;
    std::string path;
    const char* account;
    unsigned mask;
  } refused[] = {
      {"MissingPath", suite.PathOf("none"), "Everyone", kAll},
      {"UnknownAccount", folder, "QuovaraNoSuchAccount", kAll},
      {"OtherMaskBits", folder, "Everyone", kAll | 8},
  };
  for (const auto& c : refused) {
    SetDacl(folder, usersRead);
    Entries before;
    ReadDacl(folder, before, control);
    why.clear();
    if (FolderAcl::Grant(c.path, c.account, c.mask)) why = "Grant succeeded";
    if (why.empty() && (!ReadDacl(folder, read, control) || read != before))
      why = "the folder's DACL changed to " + Describe(read);
    suite.tally.Report(std::string("FolderAcl/Refuses") + c.label, why);
  }

  if (!KeepsDescriptors(folder)) {
    suite.tally.Skip("FolderAcl/GrantReadBack, FolderAcl/AFileMadeLaterInheritsTheEntry",
                     "this Wine reports a descriptor made up from the Unix mode bits, not the "
                     "one written (upstream Wine keeps none; wine-staging keeps it in the "
                     "extended attribute user.wine.sd)");
    RemoveDirectoryA(folder.c_str());
    return;
  }
  why.clear();
  const Entries before = {{WinWorldSid, FILE_GENERIC_READ, 0},
                          {WinBuiltinUsersSid, FILE_GENERIC_READ, 0}};
  const Entries after = {{WinBuiltinUsersSid, FILE_GENERIC_READ, 0},
                         {WinWorldSid, GENERIC_ALL, kBoth}};
  if (!SetDacl(folder, before) || !FolderAcl::Grant(folder, "Everyone", kAll)) why = "Grant failed";
  if (why.empty() && (!ReadDacl(folder, read, control) || read != after))
    why = "the DACL is " + Describe(read);
  suite.tally.Report("FolderAcl/GrantReadBack", why);

  why.clear();
  const std::string later = suite.Write("logs\\quovara.log", "");
  bool inherited = false;
  if (!ReadDacl(later, read, control)) why = "cannot read the new file's DACL";
  for (const AllowedEntry& entry : read)
    inherited = inherited || (entry.account == WinWorldSid && (entry.flags & INHERITED_ACE) != 0);
  if (why.empty() && !inherited) why = "the new file's DACL is " + Describe(read);
  suite.tally.Report("FolderAcl/AFileMadeLaterInheritsTheEntry", why);
  DeleteFileA(later.c_str());
  RemoveDirectoryA(folder.c_str());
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
  quovara::ApplicationHostConfigIsInSystem32(suite);
  quovara::MirrorsIntoThe64BitView(suite);
  quovara::WritesAndDeletesInTheOwnView(suite);
  quovara::ReadsWholeFiles(suite);
  quovara::ReplacesWhole(suite);
  quovara::FailedStepsLeaveTheOldFile(suite);
  quovara::StopsAndStartsAService(suite);
  quovara::BuildsTheGrantedDescriptor(suite);
  quovara::GrantsFolderAccess(suite);
  return suite.tally.Finish(suite.name);
}
