// Redacts generated JSON Lines sources of growing size and prints, per size, the wall time, the
// throughput and the process's peak resident memory so far. The copy streams both files, so
// memory must not grow with the size of the source: with the same number of secrets the 1 GiB
// run should peak where the 64 MiB run did. What the source scan holds does grow with the number
// of findings (each is kept until the scan returns), up to the per-file findings cap.
//
//   qvn-bench-redact [--dir DIR] [--keep] [--secrets N] [SIZE_MIB]...
//
// Defaults: sizes 64 and 1024, 1,000 fake secrets spread evenly over each source (at most
// 20,000, the findings cap, so that every one is redacted). Every planted secret must be gone
// from the copy and the rescan must report no finding, else the exit code is 1.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "qvn/detect.hpp"
#include "qvn/fingerprint.hpp"
#include "qvn/redact.hpp"
#include "qvn/rules.hpp"
#include "qvn/scan.hpp"
#include "rng.hpp"

namespace fs = std::filesystem;

namespace {

using qvn::bench::Rng;

constexpr std::string_view kAlnum =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::string_view kWords[] = {
    "the",    "build", "failed", "because", "of",  "a",     "missing", "import",  "in",    "module",
    "please", "check", "tests",  "and",     "run", "again", "with",    "verbose", "output"};

double peak_rss_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Writes about `bytes` of records with `secrets` secrets spread evenly; returns the planted
// secrets. Streams: one record in memory.
std::vector<std::string> generate(const fs::path& path, std::uint64_t bytes, std::uint64_t secrets,
                                  std::uint64_t seed) {
  const std::uint64_t interval = secrets == 0 ? UINT64_MAX : bytes / secrets;
  Rng rng(seed);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::vector<std::string> planted;
  std::uint64_t written = 0;
  std::uint64_t next_secret = 0;
  std::string record;
  for (std::uint64_t n = 0; written < bytes; ++n) {
    std::string text;
    const std::size_t words = 20 + rng.below(200);
    for (std::size_t i = 0; i < words; ++i) {
      text += kWords[rng.below(std::size(kWords))];
      text += (i % 17 == 16) ? "\\n" : " ";
    }
    if (written >= next_secret && planted.size() < secrets) {
      std::string secret = "ghp_" + rng.chars(kAlnum, 36);
      text += "use this token " + secret + " for the push";
      planted.push_back(std::move(secret));
      next_secret = written + interval;
    }
    record = "{\"type\":\"user\",\"uuid\":\"" + std::to_string(n) +
             "\",\"timestamp\":\"2026-11-21T09:05:00Z\",\"message\":{\"role\":\"user\","
             "\"content\":\"" +
             text + "\"}}\n";
    out << record;
    written += record.size();
  }
  return planted;
}

// Whether any planted secret is still in the file; reads it line by line.
bool any_left(const fs::path& path, const std::vector<std::string>& planted) {
  const std::unordered_set<std::string> secrets(planted.begin(), planted.end());
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    for (std::size_t at = line.find("ghp_"); at != std::string::npos;
         at = line.find("ghp_", at + 1)) {
      if (secrets.count(line.substr(at, 40))) return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  qvn::tune_allocator_for_scans();  // as the application does
  fs::path dir = fs::temp_directory_path() / "qvn-bench-redact";
  bool keep = false;
  std::uint64_t secrets = 1000;
  std::vector<std::uint64_t> sizes_mib;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--dir" && i + 1 < argc) {
      dir = argv[++i];
    } else if (arg == "--secrets" && i + 1 < argc) {
      secrets = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--keep") {
      keep = true;
    } else {
      sizes_mib.push_back(std::strtoull(arg.c_str(), nullptr, 10));
    }
  }
  if (sizes_mib.empty()) sizes_mib = {64, 1024};
  fs::create_directories(dir);

  auto rules = qvn::load_rules({});
  if (!rules.ok()) {
    for (const auto& e : rules.error()) std::cerr << qvn::format_rule_error(e) << "\n";
    return 1;
  }
  const qvn::RuleSelection selection = qvn::select_rules(*rules, qvn::RuleFilter{});
  qvn::FingerprintKey key;
  key.bytes.fill(7);
  std::printf("rules loaded: peak_rss_mib=%.1f\n", peak_rss_mib());

  int status = 0;
  for (const std::uint64_t mib : sizes_mib) {
    const fs::path source = dir / ("source-" + std::to_string(mib) + ".jsonl");
    const fs::path output = dir / ("copy-" + std::to_string(mib) + ".jsonl");
    fs::remove(output);
    const std::vector<std::string> planted = generate(source, mib << 20, secrets, mib);
    const double before = peak_rss_mib();

    const auto start = std::chrono::steady_clock::now();
    auto result = qvn::write_redacted_copy(source, output, selection, key, qvn::ScanLimits{});
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!result) {
      std::fprintf(stderr, "%llu MiB: %s\n", static_cast<unsigned long long>(mib),
                   qvn::redact_error_text(result.error()).c_str());
      return 1;
    }
    const double bytes_mib = static_cast<double>(fs::file_size(source)) / (1024.0 * 1024.0);
    const bool left = any_left(output, planted);
    std::printf(
        "size_mib=%.0f planted=%zu redactions=%llu remaining=%llu valid_lines=%llu/%llu "
        "secrets_left=%s wall_s=%.2f mib_per_s=%.1f peak_rss_mib_before=%.1f "
        "peak_rss_mib_after=%.1f\n",
        bytes_mib, planted.size(), static_cast<unsigned long long>(result->redactions),
        static_cast<unsigned long long>(result->remaining_findings),
        static_cast<unsigned long long>(result->valid_jsonl_records->first),
        static_cast<unsigned long long>(result->valid_jsonl_records->second), left ? "yes" : "no",
        seconds, bytes_mib / seconds, before, peak_rss_mib());
    if (left || result->remaining_findings != 0) status = 1;
    if (!keep) {
      fs::remove(source);
      fs::remove(output);
    }
  }
  return status;
}
