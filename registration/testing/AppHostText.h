// AppHostText: small applicationHost.config texts for the tests of its reader and of the
// nginx module that loads the filters it registers. Test code only; pure functions.
#pragma once

#include <string>

namespace quovara::testing {

// A <filter> element of the global isapiFilters list.
inline std::string FilterElement(const std::string& name, const std::string& path) {
  return "      <filter name=\"" + name + "\" path=\"" + path + "\" />\n";
}

// An <add> entry of isapiCgiRestriction for the library at `path`.
inline std::string AllowEntry(const std::string& path, bool allowed = true) {
  return "        <add path=\"" + path + "\" allowed=\"" + (allowed ? "true" : "false") +
         "\" description=\"test\"/>\n";
}

// An applicationHost.config with the given isapiFilters and isapiCgiRestriction bodies.
inline std::string IisConfig(const std::string& filters, const std::string& restrictions,
                             const std::string& restrictionAttributes = "") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<configuration>\n"
         "  <system.webServer>\n    <isapiFilters>\n" +
         filters + "    </isapiFilters>\n    <security>\n      <isapiCgiRestriction" +
         restrictionAttributes + ">\n" + restrictions +
         "      </isapiCgiRestriction>\n    </security>\n  </system.webServer>\n"
         "</configuration>\n";
}

// A one-line applicationHost.config whose global section holds the two lists written as
// given, the restriction list inside <security> ("" leaves a list out).
inline std::string GlobalLists(const std::string& filters, const std::string& restrictions) {
  return "<configuration><system.webServer>" + filters +
         (restrictions.empty() ? "" : "<security>" + restrictions + "</security>") +
         "</system.webServer></configuration>";
}

}  // namespace quovara::testing
