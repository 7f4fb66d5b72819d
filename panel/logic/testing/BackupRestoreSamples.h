// What the Backup/Restore page's tests share, for its logic and for its Qt window alike:
// the configuration the panel runs on, a backup to restore (with a section the
// configuration does not know), and the question a restore asks.
//
// Test code only.
#pragma once

namespace quovara::testing {

inline constexpr const char* kConfigured =
    "[BaseConfig]\nLogging=/var/log/quovara\nIPDB=/data/geo.bin\nisServerVar=1\nPriority=Low\n"
    "Redirection=0\nIPDB6=/data/geo6.bin\nUpperCaseValues=0\n[Domain]\nexample.com=example.com\n";
inline constexpr const char* kBackup =
    "[BaseConfig]\nIPDB=/backup/geo.bin\nPriority=High\nIPDB6=/backup/"
    "geo6.bin\n[Domain]\nexample.org=example.org\n"
    "[NotOurs]\nkept=no\n";
inline constexpr const char* kRestoreQuestion =
    "Settings file has been loaded successfully.\nDo you to restart your application and IIS now?";

}  // namespace quovara::testing
