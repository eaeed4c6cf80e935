// What the program was built for, as the front end and the diagnostics name it.
#pragma once

#include <string_view>

namespace qvn::app {

// The operating system and processor the program was built for: "linux", "macos", "windows"
// or "unknown"; "x86_64", "aarch64" or "unknown".
constexpr std::string_view platform_name() {
#if defined(__linux__)
  return "linux";
#elif defined(__APPLE__)
  return "macos";
#elif defined(_WIN32)
  return "windows";
#else
  return "unknown";
#endif
}
constexpr std::string_view arch_name() {
#if defined(__x86_64__) || defined(_M_X64)
  return "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
  return "aarch64";
#else
  return "unknown";
#endif
}

}  // namespace qvn::app
