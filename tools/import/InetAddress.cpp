// InetAddress on POSIX: inet_pton on a terminated copy of the text.
#include "tools/import/InetAddress.h"

#include <arpa/inet.h>

#include <cstring>
#include <string>

namespace quovara {
namespace {

// inet_pton reads a C string: texts with a zero byte or of absurd length are refused.
bool Terminated(std::string_view text, std::string* copy) {
  if (text.size() > 64 || text.find('\0') != std::string_view::npos) return false;
  copy->assign(text);
  return true;
}

}  // namespace

bool ParseIPv4Text(std::string_view text, uint32_t* number) {
  std::string copy;
  in_addr address{};
  if (!Terminated(text, &copy) || inet_pton(AF_INET, copy.c_str(), &address) != 1) return false;
  *number = ntohl(address.s_addr);
  return true;
}

bool ParseIPv6Text(std::string_view text, uint8_t bytes[16]) {
  std::string copy;
  in6_addr address{};
  if (!Terminated(text, &copy) || inet_pton(AF_INET6, copy.c_str(), &address) != 1) return false;
  std::memcpy(bytes, address.s6_addr, 16);
  return true;
}

}  // namespace quovara
