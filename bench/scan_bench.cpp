// Runs the whole scan pipeline (discovery of the given homes, planning, per-file scanning,
// scoring, summary) and prints one line of figures. wall_s and the rates are the pipeline's;
// rules_s is the one-time rule load before it (compiling the built-in packs), kept apart
// because a process loads them once for all its scans.
//
//   qvn-bench-scan --claude DIR --codex DIR [--custom PATH]... [--threads N]
//                  [--mode full|deep|quick|privacy] [--manifest CORPUS_DIR] [--json FILE]
//                  [--rule-times]
//   qvn-bench-scan --print-keywords      (the distinct keywords of every built-in rule)
//
// With --rule-times, a table follows the figures: for each rule that ran, how many texts its own
// search read (and how many of them held a byte above 0x7F), their megabytes, its seconds (summed
// over the threads), the matches that passed its value tests and nanoseconds per byte, the
// costliest first; then the time spent choosing the rules of each text.
//
// With --manifest, every secret listed in CORPUS_DIR/planted.tsv (written by qvn-gen-corpus)
// must be found at its file and byte offset; a missing one is listed and the exit code is 1.
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "agent_roots.hpp"
#include "qvn/detect.hpp"
#include "qvn/fingerprint.hpp"
#include "qvn/rules.hpp"
#include "qvn/scan.hpp"
#include "qvn/scan_types.hpp"

namespace fs = std::filesystem;

namespace {

int usage() {
  std::cerr << "usage: qvn-bench-scan --claude DIR --codex DIR [--custom PATH]... [--threads N]\n"
               "                      [--mode full|deep|quick|privacy] [--manifest CORPUS_DIR]\n"
               "                      [--json FILE] [--rule-times]\n";
  return 2;
}

// Prints the rows of `times` that ran, the costliest first.
void print_rule_times(const qvn::RuleSet& rules, const qvn::RuleTimes& times) {
  struct Line {
    std::string name;
    const qvn::RuleTimes::Row* row;
  };
  std::vector<Line> lines;
  for (std::size_t i = 0; i < times.rule_count && i < rules.rules.size(); ++i) {
    if (times.rows[i].calls.load() > 0) lines.push_back({rules.rules[i].id, &times.rows[i]});
  }
  const auto by_time = [](const Line& a, const Line& b) {
    return a.row->nanos.load() > b.row->nanos.load();
  };
  std::sort(lines.begin(), lines.end(), by_time);
  lines.push_back({"(choosing rules: gate first)",
                   &times.rows[times.rule_count + qvn::RuleTimes::kGateFirstRow]});
  lines.push_back({"(choosing rules: keywords first)",
                   &times.rows[times.rule_count + qvn::RuleTimes::kKeywordFirstRow]});
  double total = 0;
  for (std::size_t i = 0; i + 2 < lines.size(); ++i) total += lines[i].row->nanos.load() / 1e9;
  std::printf("%-34s %9s %9s %9s %9s %8s %7s\n", "rule", "calls", "non_ascii", "mb", "seconds",
              "matches", "ns/byte");
  for (const Line& l : lines) {
    const auto& r = *l.row;
    const double bytes = static_cast<double>(r.bytes.load());
    std::printf("%-34s %9llu %9llu %9.1f %9.3f %8llu %7.2f\n", l.name.c_str(),
                static_cast<unsigned long long>(r.calls.load()),
                static_cast<unsigned long long>(r.non_ascii_calls.load()), bytes / 1e6,
                r.nanos.load() / 1e9, static_cast<unsigned long long>(r.matches.load()),
                bytes > 0 ? static_cast<double>(r.nanos.load()) / bytes : 0.0);
  }
  std::printf("rules' own searches: %.3f s\n", total);
}

// Planted secrets that no finding starts at; prints them and returns how many were checked.
std::pair<std::size_t, std::size_t> check_manifest(const fs::path& corpus, bool deep,
                                                   const qvn::ScanReport& report) {
  std::set<std::pair<std::string, std::uint64_t>> found;
  // The state-database area names files as "home/./name": compare normalised paths.
  for (const auto& f : report.findings) {
    found.emplace(fs::path(f.location.path).lexically_normal().string(), f.location.byte_offset);
  }
  std::ifstream in(corpus / "planted.tsv");
  std::string line;
  std::size_t checked = 0, missing = 0;
  while (std::getline(in, line)) {
    std::istringstream cols(line);
    std::string rel, offset, kind, deep_only;
    std::getline(cols, rel, '\t');
    std::getline(cols, offset, '\t');
    std::getline(cols, kind, '\t');
    std::getline(cols, deep_only, '\t');
    if (deep_only == "deep" && !deep) continue;
    ++checked;
    const std::string path = (corpus / rel).lexically_normal().string();
    if (!found.count({path, std::strtoull(offset.c_str(), nullptr, 10)})) {
      ++missing;
      if (missing <= 20) std::cerr << "missed: " << rel << " @" << offset << " (" << kind << ")\n";
    }
  }
  return {checked, missing};
}

}  // namespace

int main(int argc, char** argv) {
  qvn::tune_allocator_for_scans();  // as the application does
  qvn::ScanConfig config;
  config.agent_roots.emplace();
  fs::path manifest;
  fs::path json_out;
  bool print_keywords = false;
  bool rule_times = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--print-keywords") {
      print_keywords = true;
      continue;
    }
    if (arg == "--rule-times") {
      rule_times = true;
      continue;
    }
    if (i + 1 >= argc) return usage();
    const std::string value = argv[++i];
    if (qvn::bench::add_agent_root(arg, value, config)) continue;
    if (arg == "--custom") {
      config.custom_paths.emplace_back(value);
    } else if (arg == "--threads") {
      config.threads = static_cast<std::uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
    } else if (arg == "--mode") {
      if (value == "quick")
        config.mode = qvn::ScanMode::quick;
      else if (value == "full")
        config.mode = qvn::ScanMode::full;
      else if (value == "deep")
        config.mode = qvn::ScanMode::deep;
      else if (value == "privacy")
        config.mode = qvn::ScanMode::privacy;
      else
        return usage();
    } else if (arg == "--manifest") {
      manifest = value;
    } else if (arg == "--json") {
      json_out = value;
    } else {
      return usage();
    }
  }

  const auto load_start = std::chrono::steady_clock::now();
  auto rules = qvn::load_rules({});
  const double rules_seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - load_start).count();
  if (!rules.ok()) {
    for (const auto& e : rules.error()) std::cerr << qvn::format_rule_error(e) << "\n";
    return 1;
  }
  if (print_keywords) {
    std::set<std::string> seen;
    for (const auto& rule : (*rules)->rules) {
      for (const auto& k : qvn::rule_info(rule).keywords) {
        if (seen.insert(k).second) std::cout << k << "\n";
      }
    }
    return 0;
  }
  if (rule_times) config.rule_times = std::make_shared<qvn::RuleTimes>((*rules)->rules.size());
  // A fixed key: fingerprints only need to be stable within the run.
  qvn::FingerprintKey key;
  key.bytes.fill(7);
  std::atomic<bool> cancel{false};
  const auto start = std::chrono::steady_clock::now();
  const qvn::ScanReport report =
      qvn::run_scan(config, *rules, key, qvn::StatusMap{}, qvn::ProgressCallback{}, cancel);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const double mb = static_cast<double>(report.bytes_scanned) / (1024.0 * 1024.0);
  std::printf(
      "bytes=%llu files=%llu findings=%zu issues=%zu threads=%u rules_s=%.3f wall_s=%.3f "
      "mb_per_s=%.1f files_per_s=%.1f peak_rss_mib=%.1f\n",
      static_cast<unsigned long long>(report.bytes_scanned),
      static_cast<unsigned long long>(report.files_scanned), report.findings.size(),
      report.issues.size(), config.threads, rules_seconds, seconds, mb / seconds,
      static_cast<double>(report.files_scanned) / seconds, usage.ru_maxrss / 1024.0);

  if (config.rule_times) print_rule_times(**rules, *config.rule_times);
  if (!json_out.empty()) {
    std::ofstream(json_out) << qvn::serialize_scan_report_pretty(report) << "\n";
  }
  if (!manifest.empty()) {
    auto [checked, missing] = check_manifest(manifest, config.mode == qvn::ScanMode::deep, report);
    std::printf("planted=%zu missed=%zu\n", checked, missing);
    if (missing) return 1;
  }
  return 0;
}
