// What the Redirection page's tests share, for its logic and for its Qt window alike: a
// configuration with two rules (their keys and values as the list shows them), and the
// steps of a dialog's run and the state it opened in.
//
// Test code only.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quovara::testing {

inline constexpr const char* kRedirectionConfig =
    "[BaseConfig]\r\n"
    "Redirection=1\r\n"
    "[Country]\r\n"
    "FR@example.com/shop=example.com/fr\r\n"
    "us@Example.ORG/=us.example.org\r\n"
    "[Domain]\r\n"
    "example.com=example.com\r\n"
    "example.org=example.org\r\n"
    "[countryCode]\r\n"
    "FRANCE=FR\r\n"
    "UNITED STATES=US\r\n"
    "GERMANY=DE\r\n";

inline const std::vector<std::string> kRedirectionKeys = {"FR@example.com/shop", "us@Example.ORG/"};
inline const std::vector<std::string> kRedirectionValues = {"example.com/fr", "us.example.org"};

// A rule, its domain and its country written in the Windows code page (bytes beyond ASCII,
// in letter cases that differ between the rule and the lists).
inline constexpr const char* kWindows1252Redirection =
    "[Country]\r\n"
    "CI@CAF\xC9.example/pr\xE9sent=caf\xE9.example/ci\r\n"
    "[Domain]\r\n"
    "caf\xE9.example=caf\xE9.example\r\n"
    "[countryCode]\r\n"
    "FRANCE=FR\r\n"
    "C\xF4te d'Ivoire=CI\r\n";

// What to do in the dialog: pick entries (nullopt leaves a picker as it opened), fill the
// fields, click a button.
struct Fill {
  std::optional<int> domain;
  std::optional<int> country;
  std::optional<std::string> originalUrl;
  std::optional<std::string> redirectTo;
  int button = 1;
};

// Leaves the dialog as it opened and clicks "&Cancel".
inline const Fill kCancel{std::nullopt, std::nullopt, std::nullopt, std::nullopt, 2};
// Leaves the dialog as it opened and clicks "&Apply".
inline const Fill kApply{std::nullopt, std::nullopt, std::nullopt, std::nullopt};

// The state of the dialog as it opened.
struct Opened {
  std::vector<std::string> domains;
  std::vector<std::string> countries;
  int domain = -2;
  int country = -2;
  std::string originalUrl;
  std::string redirectTo;
};

}  // namespace quovara::testing
