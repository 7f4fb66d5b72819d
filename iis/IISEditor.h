// IISEditor: registers the filter library with the web server, checks whether it is
// registered, and removes it again, for two kinds of server:
//   - IIS 6, whose filters live in the metabase (here the store of registration/Metabase):
//     the container's FilterLoadOrder and one IIsFilter child per filter;
//   - IIS 7 and later, whose filters live in applicationHost.config, edited as a byte
//     text (ApplicationHostText): the global filter list and the ISAPI and CGI
//     restriction list.
// The routing calls (IsInstalled, IsLoaded, Install, Uninstall) choose the library file
// for the 32-bit or 64-bit build and the kind of server; the others are the per-kind
// steps. IsInstalled searches the registration as the control panel does; IsLoaded asks
// the readers the web server host reads the registration with (registration/AppHostReader,
// registration/Iis6FilterList), so it says whether the server's workers would load the file.
//
// The Basic page creates one IISEditor on the stack per user action; the quovara tool
// does the same. Messages go to the MessageSink given. A registration takes effect when
// the web server restarts. One thread (the GUI thread) uses an object.
#pragma once

#include <string>

#include "iis/MessageSink.h"
#include "platform/Status.h"

namespace quovara {

class IISEditor {
 public:
  // Library file names of the two builds.
#ifdef _WIN32
  static constexpr const char* kFilterFile = "QuovaraFilter.dll";
  static constexpr const char* kFilterFileX64 = "QuovaraFilter_X64.dll";
#else
  static constexpr const char* kFilterFile = "QuovaraFilter.so";
  static constexpr const char* kFilterFileX64 = "QuovaraFilter_X64.so";
#endif

  // Sets configPath from the system folder. isWow64 is the panel's process-wide flag (1
  // for a 32-bit panel on 64-bit Windows; always 0 here), which arms the redirection guard.
  // On Windows the object initialises COM for the calling thread for its life, for the
  // ADSI calls of IIS 6.
  explicit IISEditor(MessageSink& messages, int isWow64 = 0);
  virtual ~IISEditor();
  IISEditor(const IISEditor&) = delete;
  IISEditor& operator=(const IISEditor&) = delete;

  // The IIS 6 metabase filters container can be bound.
  bool IsIIS6Available();
  // applicationHost.config can be opened for reading and writing and holds "<configuration>".
  bool IsIIS7Available();

  // The filter library (64-bit build when x64) is registered with IIS 7 (iis7) or IIS 6.
  bool IsInstalled(bool iis7, bool x64);
  // The web server's workers would load the filter library (64-bit build when x64) from
  // the IIS 7 (iis7) or IIS 6 registration.
  bool IsLoaded(bool iis7, bool x64);
  // Removes any registration, then registers the library; OK only when the web server's
  // reader then finds the library loaded (and, for IIS 7, allowed). For IIS 7 both edits
  // are made on one reading of the file and written once, so that a failed install leaves
  // the file as it was. The messages that the steps below show go to the MessageSink as
  // they happen; the Status says besides what failed (IOError for a store that cannot be
  // opened, read or written, NotFound for a missing list or registration, Corruption for
  // a store that cannot be edited, InvalidArgument for an install folder or a file that
  // cannot be used).
  Status Install(bool iis7, bool x64);
  // Removes the registration.
  Status Uninstall(bool iis7, bool x64);

  // Sets filterFile for the 64-bit (x64) or 32-bit build, as the routing calls do.
  void ChooseFilterFile(bool x64);

  // The per-kind steps, on the current filterFile. An install that does not take fails
  // with a message saying why: IIS 6, a FilterLoadOrder that is a number (a store without
  // one gets one); IIS 7, a missing <isapiFilters> or <isapiCgiRestriction> list (a
  // self-closing one is opened); either, the web server's reader not finding the library
  // loaded and allowed after the edit.
  bool IsInstalledIIS6();
  Status InstallIIS6();
  Status UninstallIIS6();
  bool IsInstalledIIS7();
  Status InstallIIS7();
  Status UninstallIIS7();
  // A filter of the store's load order with a FilterPath whose file name is filterFile.
  bool IsLoadedIIS6();
  // A filter of the global isapiFilters list, allowed by isapiCgiRestriction, whose path's
  // file name is filterFile.
  bool IsLoadedIIS7();

  // SYSTEM/inetsrv/config/ApplicationHost.config.
  const std::string& configPath() const { return configPath_; }
  // The library file of the current operation.
  const std::string& filterFile() const { return filterFile_; }

 private:
  // Shows that the metabase cannot be reached and says so as an IOError.
  Status ConnectionFailure();
  // Reads configPath whole for reading only; false when it cannot be opened or read.
  bool ReadConfig(std::string& text) const;
  // Reads configPath whole, opened for reading and writing as an edit needs; a UTF-16
  // file is refused (InvalidArgument).
  Status ReadConfigForEdit(std::string& text) const;
  // Replaces configPath by `text` unless it equals `old`.
  Status WriteConfig(const std::string& old, const std::string& text) const;
  // Reads applicationHost.config once, removes the old registration (when removeFirst),
  // inserts the new one, confirms it and writes the file once; any failure writes nothing.
  Status RegisterIIS7(bool removeFirst);
  // Whether the web server's readers find the library at `libraryPath` loaded (and allowed)
  // in the edited applicationHost.config `text` or in the IIS 6 store; when not, shows why.
  Status ConfirmIIS7(const std::string& text, const std::string& libraryPath);
  Status ConfirmIIS6(const std::string& libraryPath);
  // Shows the message of an install whose edit the web server would not load, and why,
  // and returns it as NotFound.
  Status NotLoaded(const std::string& why);
  // Shows `why`'s message as that of an install that did not take, and returns it.
  Status NotInstalled(const Status& why);

  MessageSink& messages_;
  int isWow64_;
  std::string configPath_;
  std::string metabasePath_;  // this platform's IIS 6 store; empty on Windows (ADSI)
  std::string filterFile_ = kFilterFile;
  bool com_ = false;  // COM initialised by the constructor (Windows)
};

}  // namespace quovara
