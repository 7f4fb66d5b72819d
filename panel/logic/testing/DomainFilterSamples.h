// What the Domain Filter page's tests share, for its logic and for its Qt window alike: a
// configuration of three domains. Key and value differ in the second entry, so that the
// rows show which one is read.
//
// Test code only.
#pragma once

namespace quovara::testing {

inline constexpr const char* kDomainFilterConfig =
    "[BaseConfig]\r\n"
    "Redirection=0\r\n"
    "[Domain]\r\n"
    "example.com=example.com\r\n"
    "shop.key=shop.example.org\r\n"
    "third.example.net=third.example.net\r\n";

}  // namespace quovara::testing
