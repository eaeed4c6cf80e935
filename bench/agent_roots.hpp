// The corpus options the scan and read benchmarks share.
#pragma once

#include <string>
#include <string_view>

#include "qvn/scan_types.hpp"

namespace qvn::bench {

// Adds the agent home that "--claude DIR" or "--codex DIR" names to `config` (whose
// agent_roots must be set); false for any other option.
inline bool add_agent_root(std::string_view option, const std::string& dir, ScanConfig& config) {
  if (option == "--claude") {
    config.agent_roots->push_back({dir, "default", AgentKind::claude_code});
  } else if (option == "--codex") {
    config.agent_roots->push_back({dir, "default", AgentKind::codex});
  } else {
    return false;
  }
  return true;
}

}  // namespace qvn::bench
