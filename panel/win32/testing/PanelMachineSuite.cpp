// PanelMachineSuite: what the Windows control panel does to the machine, run under Wine on
// the panel's own code (quovara_panel_base) as QuovaraPanel.exe runs it: the file texts'
// decoding, the start-up's registry mirroring, the Basic page's registration with IIS 7 in
// the real system folder, the web service restart behind its progress window, the log
// folder's rights, the relaunch and its mutex, and a configuration saved through the panel
// and answered by the filter DLL. Built for i686 and x86_64: in the 64-bit prefix of
// scripts/windows.sh the 32-bit build runs under WOW64, as the panel does.
//
//   PanelMachineSuite.exe NAME FOLDER DATABASE DLL [--read-saved] [GoogleTest flags]
//
// works in FOLDER, under HKEY_LOCAL_MACHINE\software\Quovara, in the system folder's
// inetsrv\config and with the service "w3svc" (the test service, removed again). DATABASE
// is the filter tests' sample database, DLL the filter of this build's architecture. With
// --read-saved the end-to-end test saves nothing: the DLL answers by the configuration the
// 32-bit panel saved and mirrored before. Run as "PanelMachineSuite.exe service NAME LOG"
// it is the test service; run with "--Restart" (a relaunch) it appends its command line to
// the file that QUOVARA_RELAUNCH_LOG names and ends. Prints the SuiteTally lines.
#include <windows.h>
// windows.h first: the progress bar's messages need its types.
#include <commctrl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "config/IniConfig.h"
#include "config/QuovaraKey.h"
#include "host/FilterHost.h"
#include "iis/LogFolderAccess.h"
#include "iis/RedirectionGuard.h"
#include "iis/RestartWebServer.h"
#include "iis/WebServerSettings.h"
#include "panel/logic/BasicConfigurationLogic.h"
#include "panel/logic/DomainDialogLogic.h"
#include "panel/logic/DomainFilterLogic.h"
#include "panel/logic/FileText.h"
#include "panel/logic/MainWindowLogic.h"
#include "panel/logic/PanelStartup.h"
#include "panel/logic/RelaunchApplication.h"
#include "panel/logic/testing/FileTextCases.h"
#include "panel/logic/testing/RecordingView.h"
#include "panel/logic/testing/ScriptedAnswers.h"
#include "panel/win32/Win32ProgressWindow.h"
#include "panel/win32/Win32SystemActions.h"
#include "panel/win32/testing/TallyListener.h"
#include "platform/NamedMutex.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "platform/ServiceManager.h"
#include "platform/windows/MachineFacts.h"
#include "platform/windows/TestService.h"
#include "registration/testing/AppHostText.h"

namespace quovara::testing {
namespace {

constexpr const char* kRelaunchLog = "QUOVARA_RELAUNCH_LOG";

// The command line's arguments.
struct SuiteArguments {
  std::string name, folder, database, dll;
  bool readSaved = false;
};

SuiteArguments& Arguments() {
  static SuiteArguments arguments;
  return arguments;
}

std::string InFolder(const std::string& file) { return Arguments().folder + "\\" + file; }

std::string ReadBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::wstring Wide(const std::string& utf8) {
  std::wstring wide(utf8.size(), L'\0');
  const int units =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                          wide.data(), static_cast<int>(wide.size()));
  wide.resize(units > 0 ? static_cast<size_t>(units) : 0);
  return wide;
}

// Removes the value `name` of Quovara's key in the 64-bit view.
void Delete64BitValue(const char* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, QuovaraKey::kPath, 0, KEY_SET_VALUE | KEY_WOW64_64KEY,
                    &key) != ERROR_SUCCESS)
    return;
  RegDeleteValueA(key, name);
  RegCloseKey(key);
}

// Quovara's registry values as an installation leaves them in the panel's own view.
void Install(const std::string& installDir, const std::string& myConfig) {
  ASSERT_EQ(Registry::SetText(QuovaraKey::kPath, QuovaraKey::kInstallDir, installDir), 0);
  ASSERT_EQ(Registry::SetText(QuovaraKey::kPath, QuovaraKey::kMyConfig, myConfig), 0);
}

// A top-level window that stands for the panel's main window.
class MainWindow {
 public:
  MainWindow()
      : window_(CreateWindowExA(0, "STATIC", "Quovara ISAPI Filter - Control Panel",
                                WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300, nullptr,
                                nullptr, GetModuleHandleA(nullptr), nullptr)) {}
  ~MainWindow() { DestroyWindow(window_); }
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;
  HWND get() const { return window_; }

 private:
  HWND window_;
};

// ---- The file texts, decoded by the system's conversions ----

TEST(FileTextOnWindows, ShowsValidUtf8AsUtf8AndAnyOtherTextAsWindows1252) {
  for (const auto& c : FileTextShownCases()) EXPECT_EQ(FileText::Shown(c.bytes), c.shown) << c.what;
}

TEST(FileTextOnWindows, AFieldLeftAsShownGivesBackTheOriginalBytes) {
  for (const auto& c : FileTextEditedCases()) {
    EXPECT_EQ(FileText::Edited(c.original, c.text), c.stored) << c.what;
  }
}

TEST(FileTextOnWindows, ComparesTextsAsShownIgnoringCase) {
  for (const auto& c : FileTextSameCases()) {
    EXPECT_EQ(FileText::SameIgnoringCase(c.a, c.b), c.same) << c.what;
  }
  for (const auto& c : FileTextFindCases()) {
    EXPECT_EQ(FileText::FindIgnoringCase(c.texts, c.text), c.index) << c.what;
  }
}

// ---- Start-up ----

// Under WOW64 the two values reach the 64-bit view, whole, however long; a 64-bit panel
// has one view and writes nothing more.
TEST(PanelStartupOnWindows, MirrorsInstallDirAndMyConfigIntoThe64BitView) {
  const std::string installDir = InFolder(std::string(700, 'q'));
  const std::string myConfig = InFolder("quovara.ini");
  Install(installDir, myConfig);
  if (ExpectWow64()) {
    Delete64BitValue(QuovaraKey::kInstallDir);
    Delete64BitValue(QuovaraKey::kMyConfig);
  }
  ScriptedAnswers messages;
  PanelStartup startup;
  startup.StartUp(messages);
  EXPECT_EQ(startup.isWow64, ExpectWow64() ? 1 : 0);
  EXPECT_EQ(startup.installFolder, installDir);
  EXPECT_EQ(startup.configPath, myConfig);
  const auto k64 = Registry::View::k64;
  EXPECT_EQ(Registry::ReadText(QuovaraKey::kPath, QuovaraKey::kInstallDir, k64), installDir);
  EXPECT_EQ(Registry::ReadText(QuovaraKey::kPath, QuovaraKey::kMyConfig, k64), myConfig);
  EXPECT_TRUE(messages.messages.empty());
}

// The box of a failed redirection switch is shown from UTF-16: its text reaches the
// prompts as UTF-8 of the characters it shows.
TEST(PanelStartupOnWindows, TheRedirectionFailureBoxIsUtf8) {
  EXPECT_EQ(Wide(PanelStartup::kRedirectionFailureText),
            L"fnDisableWow64Proc\u51FD\u6570\u6267\u884C\u5931\u8D25");
  EXPECT_EQ(Wide(PanelStartup::kRedirectionFailureCaption), L"\u63D0\u793A");
}

// ---- The Basic page's registration with IIS 7 ----

// IIS 7's file in the real system folder, made for the test (inside the redirection
// guard) and removed again with the folders the test made.
class Iis7OnWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    RedirectionGuard guard(ExpectWow64() ? 1 : 0);
    for (const std::string& folder : folders_)
      made_.push_back(CreateDirectoryA(folder.c_str(), nullptr) != 0);
    std::ofstream(config_, std::ios::binary | std::ios::trunc) << original_;
    ASSERT_EQ(ReadBytes(config_), original_);
  }
  void TearDown() override {
    RedirectionGuard guard(ExpectWow64() ? 1 : 0);
    DeleteFileA(config_.c_str());
    for (size_t i = made_.size(); i-- > 0;) {
      if (made_[i]) RemoveDirectoryA(folders_[i].c_str());
    }
  }

  std::string SystemConfigBytes() const {
    RedirectionGuard guard(ExpectWow64() ? 1 : 0);
    return ReadBytes(config_);
  }

  const std::string folders_[2] = {SystemFolder() + "\\inetsrv",
                                   SystemFolder() + "\\inetsrv\\config"};
  std::vector<bool> made_;
  const std::string config_ = SystemFolder() + "\\inetsrv\\config\\ApplicationHost.config";
  const std::string wow64Config = SystemWow64Folder() + "\\inetsrv\\config\\ApplicationHost.config";
  const std::string original_ = IisConfig("", "");
};

// Add registers the 64-bit filter under WOW64 (the 32-bit one on a 64-bit panel, which
// shows no "Use X64 IIS"), from the library folder of the 64-bit view, in system32, not
// in SysWOW64; Remove takes both elements out again, byte for byte.
TEST_F(Iis7OnWindows, AddWritesTheFilterIntoSystem32AndRemoveTakesItOut) {
  ScriptedAnswers messages;
  PanelStartup startup;
  Install(InFolder("x86"), InFolder("quovara.ini"));
  startup.StartUp(messages);
  // The 64-bit filter's folder stands in the 64-bit view.
  const std::string folder64 = InFolder("x64");
  ASSERT_EQ(
      Registry::SetText(QuovaraKey::kPath, QuovaraKey::kInstallDir, folder64, Registry::View::k64),
      0);
  const std::string file = ExpectWow64() ? IISEditor::kFilterFileX64 : IISEditor::kFilterFile;
  const std::string path = folder64 + "\\" + file;
  ASSERT_FALSE(Exists(wow64Config));

  IniConfig config(InFolder("basic.ini"));
  Win32SystemActions system;
  RecordingView view(BasicConfigurationLogic::Table());
  BasicConfigurationLogic page(view, config, messages, system, startup.isWow64);
  view.Route([&page](int id) { page.OnCommand(id); });
  page.Initialise();
  // Wine has no IIS 6 provider for ADSI: IIS 7 alone is listed.
  EXPECT_EQ(view.Get(BasicConfigurationLogic::kIdVersion).items,
            std::vector<std::string>{BasicConfigurationLogic::kIIS7});
  EXPECT_EQ(view.Get(BasicConfigurationLogic::kIdX64).visible, ExpectWow64());

  messages.Reply(MessageSink::Answer::kNo);  // no restart
  view.Click(BasicConfigurationLogic::kIdAdd);
  const std::string added = SystemConfigBytes();
  EXPECT_NE(added.find("<filter name=\"" + file + "\" path=\"" + path + "\" />"), std::string::npos)
      << added;
  EXPECT_NE(
      added.find("<add path=\"" + path + "\" allowed=\"true\" description=\"" + file + "\"/>"),
      std::string::npos)
      << added;
  EXPECT_FALSE(Exists(wow64Config));
  // The web server's reader finds the library by its file name at the end of a Windows path.
  EXPECT_TRUE(system.NewEditor(messages, startup.isWow64)->IsLoaded(true, ExpectWow64()));

  messages.Reply(MessageSink::Answer::kNo);
  view.Click(BasicConfigurationLogic::kIdRemove);
  EXPECT_EQ(SystemConfigBytes(), original_);
  EXPECT_TRUE(messages.Done());
  for (const auto& message : messages.messages) EXPECT_EQ(message.caption, "Restart IIS");
}

// ---- The restart ----

// The progress window: a top-level window owned by the main window, which it disables
// while open; its caption, controls and bar; a quit message pumped is posted again.
TEST(RestartOnWindows, TheProgressWindowStaysAboveTheMainWindowItDisables) {
  MainWindow main;
  Win32ProgressWindow progress(main.get());
  progress.Open();
  HWND window = progress.window();
  ASSERT_NE(window, nullptr) << "error " << GetLastError();
  EXPECT_FALSE(IsWindowEnabled(main.get()));
  EXPECT_EQ(GetAncestor(window, GA_PARENT), GetDesktopWindow());
  EXPECT_EQ(GetWindow(window, GW_OWNER), main.get());
  const LONG style = GetWindowLongA(window, GWL_STYLE);
  EXPECT_TRUE((style & WS_CAPTION) == WS_CAPTION);
  EXPECT_FALSE(style & WS_SYSMENU);
  char text[64] = {};
  GetWindowTextA(window, text, sizeof text);
  EXPECT_STREQ(text, "Restarting IIS");

  progress.SetStatusText(kRestartStatusText);
  GetWindowTextA(GetDlgItem(window, 0xFFFF), text, sizeof text);
  EXPECT_STREQ(text, kRestartStatusText);
  HWND bar = GetDlgItem(window, Win32ProgressWindow::kProgressId);
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(GetWindowLongA(bar, GWL_STYLE) & PBS_SMOOTH);
  progress.SetProgress(150);
  EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), 100);

  PostQuitMessage(7);
  EXPECT_FALSE(progress.PumpMessages());
  MSG quit{};
  EXPECT_TRUE(PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(quit.wParam, 7u);

  progress.Close();
  EXPECT_TRUE(IsWindowEnabled(main.get()));
  EXPECT_FALSE(IsWindow(window));
}

// The restart stops and starts the service "w3svc" (here the test service) and gives the
// main window back.
TEST(RestartOnWindows, StopsAndStartsW3svc) {
  Registry::DeleteValue(QuovaraKey::kPath, QuovaraKey::kWebServiceName);
  const std::string log = InFolder("w3svc.log");
  DeleteFileA(log.c_str());
  InstalledService service("w3svc", log);
  ASSERT_TRUE(service.IsInstalled()) << "CreateServiceA failed, error " << GetLastError();
  ASSERT_TRUE(ServiceManager::System()->Start("w3svc"));
  ASSERT_TRUE(service.Reaches(SERVICE_RUNNING));

  MainWindow main;
  Win32SystemActions system(main.get());
  EXPECT_TRUE(system.RestartWebServer());
  EXPECT_TRUE(service.Reaches(SERVICE_RUNNING));
  EXPECT_EQ(ReadBytes(log), "start\nstop\nstart\n");
  EXPECT_TRUE(IsWindowEnabled(main.get()));
}

// ---- The log folder's rights ----

// A newly chosen log folder is opened to "Everyone", the account Windows has: the grant
// succeeds and no warning is shown.
TEST(LogFolderOnWindows, ANewLogFolderIsGrantedToEveryone) {
  Registry::DeleteValue(QuovaraKey::kPath, QuovaraKey::kWebServerAccount);
  const std::string folder = InFolder("logs");
  CreateDirectoryA(folder.c_str(), nullptr);
  IniConfig config(InFolder("logging.ini"));
  config.logging = folder;
  ScriptedAnswers messages;
  LogFolderAccess::Run(config, messages, WebServerSettings::WorkerAccount());
  EXPECT_TRUE(messages.messages.empty());
}

// ---- The relaunch ----

// Within its program, a named mutex of the system belongs to a thread: another thread
// finds it held until the owner lets it go.
TEST(RelaunchOnWindows, TheRestartMutexKeepsASecondHolderWaiting) {
  const std::string name = std::string(RelaunchApplication::kMutexName) + "-" + Arguments().name;
  NamedMutex first;
  ASSERT_EQ(first.Create(name), NamedMutex::Created::kOwned);
  HANDLE released = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  NamedMutex::Created created = NamedMutex::Created::kFailed;
  NamedMutex::Tried before = NamedMutex::Tried::kFailed, after = NamedMutex::Tried::kFailed;
  HANDLE checked = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::thread other([&] {
    NamedMutex second;
    created = second.Create(name);
    before = second.TryWait();
    SetEvent(checked);
    WaitForSingleObject(released, 10000);
    after = second.TryWait();
  });
  WaitForSingleObject(checked, 10000);
  first.Release();
  SetEvent(released);
  other.join();
  CloseHandle(released);
  CloseHandle(checked);
  EXPECT_EQ(created, NamedMutex::Created::kAlreadyExists);
  EXPECT_EQ(before, NamedMutex::Tried::kBusy);
  EXPECT_EQ(after, NamedMutex::Tried::kOwned);
}

// The relaunch starts exactly one new instance, whose command line is the program's own
// path (quoted when it holds a space) followed by " --Restart".
TEST(RelaunchOnWindows, StartsOneNewInstanceWithRestart) {
  const std::string log = InFolder("relaunch.log");
  DeleteFileA(log.c_str());
  SetEnvironmentVariableA(kRelaunchLog, log.c_str());
  Win32SystemActions system;
  RelaunchApplication relaunch(system);
  EXPECT_EQ(relaunch.Run(), RelaunchApplication::Result::kStarted);
  SetEnvironmentVariableA(kRelaunchLog, nullptr);
  EXPECT_TRUE(relaunch.HoldsMutex());
  const std::string expected = RelaunchApplication::CommandLine(Process::OwnPath());
  EXPECT_EQ(relaunch.commandLine(), expected);
  // The new instance writes its line and ends; waited for at most ten seconds.
  for (int i = 0; i < 200 && ReadBytes(log).empty(); ++i) Sleep(50);
  EXPECT_EQ(ReadBytes(log), expected + "\n");
}

// ---- End to end ----

constexpr const char* kDomain = "panel.example";

// Where the configuration a build saves sends visitors from Great Britain: a page named
// after the build, so that the 64-bit filter shows whose file it read.
std::string TargetSavedBy(bool build32) {
  return std::string("http://gb.example/") + (build32 ? "x86" : "x64");
}

// Saves, through the panel's start-up, Domain Filter page and Save, a configuration that
// redirects visitors from Great Britain, as an administrator would.
void SaveThroughThePanel() {
  Install(Arguments().folder, InFolder("quovara.ini"));
  DeleteFileA(InFolder("quovara.ini").c_str());
  ScriptedAnswers prompts;
  PanelStartup startup;
  startup.StartUp(prompts);
  IniConfig& config = *startup.config;
  config.ipdb = Arguments().database;
  config.redirection = "1";
  config.mimeTypeKeys = {"ASP page"};
  config.mimeTypeValues = {".asp"};
  config.countryKeys = {std::string("gb@") + kDomain + "/index.asp"};
  config.countryValues = {TargetSavedBy(sizeof(void*) == 4)};

  RecordingPageView domains(DomainFilterLogic::Table());
  DomainFilterLogic page(domains, config, prompts);
  domains.Route([&page](int id) { page.OnCommand(id); });
  page.Initialise();
  domains.Dialog([](RecordingDialog& dialog) {
    dialog.SetText(DomainDialogLogic::kIdDomain, kDomain);
    dialog.Click(kIdOk);
  });
  domains.Click(1032);
  ASSERT_EQ(config.domainValues, std::vector<std::string>{kDomain});

  Win32SystemActions system;
  RecordingPageView main(MainWindowLogic::Table());
  MainWindowLogic window(main, config, prompts, system);
  prompts.Reply(MessageSink::Answer::kNo);  // no restart
  window.OnClickedSave();
  EXPECT_FALSE(config.modified);
  EXPECT_TRUE(prompts.Done());
}

// The filter DLL, loaded as IIS loads it, reads the saved configuration through MyConfig
// of its own registry view and redirects a visitor from Great Britain by it. With
// --read-saved (the 64-bit DLL) that is the file the 32-bit panel saved, found through the
// value it mirrored into the 64-bit view.
TEST(EndToEndOnWindows, TheFilterAnswersByTheConfigurationThePanelSaved) {
  if (!Arguments().readSaved) SaveThroughThePanel();
  if (HasFatalFailure()) return;
  FilterHost host;
  std::string error;
  ASSERT_TRUE(host.Load(Arguments().dll, &error)) << error;
  host.GetFilterVersion();
  FilterRequest visit;  // from Great Britain, in the sample database
  visit.url = "/index.asp";
  visit.headers = {{"Host", kDomain}};
  visit.remoteAddr = "4.0.0.1";
  visit.serverName = kDomain;
  visit.scriptName = "/index.asp";
  visit.queryString = "";
  const FilterOutcome outcome = host.Run(visit);
  EXPECT_TRUE(host.Unload());
  ASSERT_TRUE(outcome.response.has_value()) << "no redirect";
  EXPECT_EQ(outcome.response->status, "302 Redirect");
  const std::string target = TargetSavedBy(Arguments().readSaved || sizeof(void*) == 4);
  EXPECT_EQ(outcome.response->headers, "Location: " + target + "\r\n\r\n");
}

// What a relaunched instance does: appends its command line to the log and ends.
int RecordRelaunch() {
  char log[MAX_PATH] = {};
  if (GetEnvironmentVariableA(kRelaunchLog, log, MAX_PATH) == 0) return 1;
  if (FILE* file = std::fopen(log, "ab")) {
    std::fprintf(file, "%s\n", GetCommandLineA());
    std::fclose(file);
  }
  return 0;
}

}  // namespace
}  // namespace quovara::testing

int main(int argc, char** argv) {
  using namespace quovara::testing;
  if (argc == 4 && std::string(argv[1]) == "service")
    return quovara::RunTestService(argv[2], argv[3]);
  if (argc >= 2 && std::string(argv[1]) == quovara::RelaunchApplication::kRestartArgument)
    return RecordRelaunch();
  ::testing::InitGoogleTest(&argc, argv);
  if (argc < 5) {
    std::fprintf(stderr, "usage: PanelMachineSuite NAME FOLDER DATABASE DLL [--read-saved]\n");
    return 2;
  }
  Arguments() = {argv[1], argv[2], argv[3], argv[4],
                 argc > 5 && std::string(argv[5]) == "--read-saved"};
  ::testing::UnitTest::GetInstance()->listeners().Append(new TallyListener(argv[1]));
  return RUN_ALL_TESTS();
}
