#include "panel/logic/PanelStartup.h"

#include "config/QuovaraKey.h"
#include "iis/LogFolderAccess.h"
#include "platform/Registry.h"
#include "platform/Wow64.h"

namespace quovara {

void PanelStartup::StartUp(MessageSink& messages) {
  // The two values, each empty when the key or the value is missing.
  Registry key;
  installFolder.clear();
  configPath.clear();
  if (key.OpenKey(QuovaraKey::kPath)) {
    key.QueryText(QuovaraKey::kInstallDir, installFolder);
    key.QueryText(QuovaraKey::kMyConfig, configPath);
  }

  bool wow64 = false;
  isWow64 = Wow64::IsWow64Process(wow64) && wow64 ? 1 : 0;
  if (isWow64 == 1) MirrorRegistry(messages);

  config = std::make_unique<IniConfig>(configPath);
  config->modified = false;
  config->preSaveStep = LogFolderAccess::Step(messages);
}

void PanelStartup::MirrorRegistry(MessageSink& messages) const {
  void* old = nullptr;
  if (!Wow64::DisableFsRedirection(old)) {
    messages.Show(kRedirectionFailureText, kRedirectionFailureCaption);
  }
  // Into the 64-bit view, where the 64-bit filter reads; a failure to write is silent.
  // (This platform's registry has one view, which already holds both values.)
  Registry::SetText(QuovaraKey::kPath, QuovaraKey::kInstallDir, installFolder, Registry::View::k64);
  Registry::SetText(QuovaraKey::kPath, QuovaraKey::kMyConfig, configPath, Registry::View::k64);
  Wow64::RevertFsRedirection(old);
}

}  // namespace quovara
