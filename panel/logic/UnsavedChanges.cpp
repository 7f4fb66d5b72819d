#include "panel/logic/UnsavedChanges.h"

namespace quovara {

bool UnsavedChanges::MayEnd(const IniConfig& config, MessageSink& prompts) {
  if (!config.modified) return true;
  return prompts.Show(kQuestion, kCaption, MessageSink::Buttons::kYesNo) ==
         MessageSink::Answer::kYes;
}

}  // namespace quovara
