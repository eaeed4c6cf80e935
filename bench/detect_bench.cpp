// Detection time per MB on adversarial texts of growing size: the time per MB must stay flat
// from 256 KiB to 4 MiB (no quadratic behaviour), and within 2x of ordinary text. The last kind
// is a finding every 25 bytes: its cost is per finding rather than per byte, so it is reported
// for flatness and for the cost of one finding.
//
//   qvn-bench-detect [REPEATS] [KIND]
//
// Prints one line per text kind and size: bytes, matches, best-of-N milliseconds, ms per MB.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "qvn/detect.hpp"
#include "qvn/rules.hpp"

namespace {

// Repeats `unit` until the text holds `size` bytes.
std::string repeat(const std::string& unit, std::size_t size) {
  std::string s;
  s.reserve(size + unit.size());
  while (s.size() < size) s += unit;
  s.resize(size);
  return s;
}

// Ordinary transcript-like text: prose, code and a JSON fragment.
std::string ordinary(std::size_t size) {
  return repeat(
      "The build fails when running the tests; please fix the handler in src/server.rs.\n"
      "    let value = compute(42, \"config\");\n"
      "{\"type\":\"tool_result\",\"content\":\"exit code 0\",\"duration_ms\":412}\n",
      size);
}

std::string base64ish(std::size_t size) {
  std::string unit;
  unsigned x = 12345;
  const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (int i = 0; i < 4096; ++i) {
    x = x * 1103515245u + 12345u;
    unit += alphabet[(x >> 16) % 64];
  }
  return repeat(unit, size);
}

}  // namespace

int main(int argc, char** argv) {
  const int repeats = argc > 1 ? std::atoi(argv[1]) : 5;
  const std::string only = argc > 2 ? argv[2] : "";
  auto rules = qvn::load_rules({});
  if (!rules.ok()) {
    std::fprintf(stderr, "rules failed to load\n");
    return 1;
  }
  qvn::RuleFilter filter;
  filter.deep = true;
  const qvn::RuleSelection selection = qvn::select_rules(*rules, filter);

  struct Kind {
    const char* name;
    std::string (*make)(std::size_t);
  };
  const Kind kinds[] = {
      {"ordinary", ordinary},
      {"secret.", [](std::size_t n) { return repeat("secret.", n); }},
      {"host=;", [](std::size_t n) { return repeat("host=db7.example.net;", n); }},
      {"password=", [](std::size_t n) { return repeat("password=", n); }},
      {"base64", base64ish},
      {"findings", [](std::size_t n) { return repeat("host=db.cache.internal:1;", n); }},
  };
  for (const Kind& kind : kinds) {
    if (!only.empty() && only != kind.name) continue;
    for (std::size_t size : {256u << 10, 1u << 20, 4u << 20}) {
      const std::string text = kind.make(size);
      double best = 1e300;
      std::size_t matches = 0;
      for (int r = 0; r < repeats; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        matches = qvn::detect(selection, text).size();
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count();
        best = std::min(best, ms);
      }
      std::printf("%-10s bytes=%-8zu matches=%-6zu best_ms=%-9.2f ms_per_mb=%-7.2f", kind.name,
                  text.size(), matches, best, best / (static_cast<double>(size) / (1 << 20)));
      if (matches > 0)
        std::printf(" us_per_match=%.2f", best * 1000 / static_cast<double>(matches));
      std::printf("\n");
    }
  }
  return 0;
}
