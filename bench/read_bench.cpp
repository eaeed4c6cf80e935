// The reading side of a scan alone: every planned file is read and handed to the per-file
// scanner with a selection that holds no rules, so that detection returns at once and what is
// left is reading, JSON walking, record fields, origins and the per-file context. Prints the
// best wall time of the repeats, on one thread.
//
//   qvn-bench-read --claude DIR --codex DIR [--repeat N]
//   qvn-bench-read --claude DIR --codex DIR --digest
//
// With --digest, every file is read into a sink that folds each text it is handed (its bytes,
// origin, record timestamp, cut, JSON path and the file positions of its first, every 61st and
// last byte) and every issue into one digest, printed with the count of texts: two builds that
// print the same digest hand detection the same texts at the same places.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "agent_roots.hpp"
#include "qvn/detect.hpp"
#include "qvn/discovery.hpp"
#include "qvn/fingerprint.hpp"
#include "qvn/scan.hpp"
#include "qvn/scan_types.hpp"
#include "qvn/scanfile.hpp"
#include "read/byte_reader.hpp"
#include "read/readers.hpp"
#include "read/text_sink.hpp"
#include "read/zstd_reader.hpp"

namespace {

int usage() {
  std::fprintf(stderr, "usage: qvn-bench-read --claude DIR --codex DIR [--repeat N] [--digest]\n");
  return 2;
}

// FNV-1a over everything folded in.
struct Digest {
  std::uint64_t h = 0xCBF29CE484222325ull;
  void add(std::string_view s) {
    add_number(s.size());
    for (const char c : s) {
      h ^= static_cast<unsigned char>(c);
      h *= 0x100000001B3ull;
    }
  }
  void add_number(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) {
      h ^= (v >> (8 * i)) & 0xFF;
      h *= 0x100000001B3ull;
    }
  }
  void add_position(const qvn::FilePosition& p) {
    add_number(p.line);
    add_number(p.column);
    add_number(p.byte_offset);
  }
};

class DigestSink final : public qvn::TextSink {
 public:
  explicit DigestSink(Digest& digest) : digest_(digest) {}

  void take(const qvn::TextPiece& piece) override {
    ++texts;
    digest_.add(piece.text);
    digest_.add_number(static_cast<std::uint64_t>(piece.origin.get()));
    digest_.add(piece.record_timestamp.value_or("-"));
    digest_.add_number(piece.cut ? piece.cut->offset : ~0ull);
    digest_.add_number(piece.cut ? piece.cut->keep_below : ~0ull);
    digest_.add(piece.json_path != nullptr ? json_path(*piece.json_path) : "-");
    for (std::uint64_t o = 0; o < piece.text.size(); o += 61) {
      digest_.add_position(piece.positions.at(o));
    }
    digest_.add_position(piece.positions.at(piece.text.size()));
  }
  std::string json_path(const qvn::JsonPlace& place) override {
    return qvn::json_place_path(place);
  }

  std::uint64_t texts = 0;

 private:
  Digest& digest_;
};

}  // namespace

int main(int argc, char** argv) {
  qvn::tune_allocator_for_scans();  // as the application does
  qvn::ScanConfig config;
  config.agent_roots.emplace();
  int repeat = 5;
  bool digest_mode = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--digest") {
      digest_mode = true;
      continue;
    }
    if (i + 1 >= argc) return usage();
    const std::string value = argv[++i];
    if (qvn::bench::add_agent_root(arg, value, config)) continue;
    if (arg == "--repeat") {
      repeat = std::max(1, std::atoi(value.c_str()));
    } else {
      return usage();
    }
  }

  const qvn::PlanResult plan = qvn::plan_scan(config);
  std::atomic<bool> cancel{false};

  if (digest_mode) {
    Digest digest;
    std::uint64_t texts = 0;
    for (const qvn::PlannedFile& file : plan.files) {
      DigestSink sink(digest);
      qvn::FileReadState state(file, config.limits, sink);
      state.display_path = file.path.native();
      auto opened = qvn::open_regular_file(file.path);
      if (!opened) {
        digest.add("unopened");
        continue;
      }
      if (file.path.extension() == ".zst") {
        state.compressed = true;
        auto plain = std::make_unique<qvn::FileReader>(std::move(opened).value());
        auto decompressed = qvn::open_zstd_reader(std::move(plain), file.size, config.limits);
        if (!decompressed) {
          digest.add("undecompressed");
          continue;
        }
        qvn::read_source(state, **decompressed, cancel);
      } else {
        qvn::read_source(state, *opened, cancel);
      }
      for (const qvn::ScanIssue& issue : state.issues) {
        digest.add_number(static_cast<std::uint64_t>(issue.kind));
        digest.add_number(issue.line.value_or(~0ull));
        digest.add(issue.message);
      }
      digest.add_number(state.records);
      digest.add_number(state.bytes);
      digest.add_number(state.skipped_blobs);
      texts += sink.texts;
    }
    std::printf("files=%zu texts=%llu digest=%016llx\n", plan.files.size(),
                static_cast<unsigned long long>(texts), static_cast<unsigned long long>(digest.h));
    return 0;
  }

  const qvn::RuleSelection no_rules;  // detection returns at once without a rule set
  qvn::FingerprintKey key;
  key.bytes.fill(7);
  double best = 0;
  std::uint64_t bytes = 0;
  for (int r = 0; r < repeat; ++r) {
    bytes = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const qvn::PlannedFile& file : plan.files) {
      const qvn::FileScanResult result = qvn::scan_file(file, no_rules, key, config.limits, cancel);
      bytes += result.bytes;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (r == 0 || seconds < best) best = seconds;
  }
  std::printf("files=%zu bytes=%llu best_wall_s=%.4f mb_per_s=%.1f\n", plan.files.size(),
              static_cast<unsigned long long>(bytes), best,
              static_cast<double>(bytes) / (1024.0 * 1024.0) / best);
  return 0;
}
