// Progress while one large file is read: the reader tells how far it got, and a run's bytes
// done grow before the file ends.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "qvn/rules.hpp"
#include "qvn/scan.hpp"
#include "qvn/scanfile.hpp"
#include "support/scan_fixture.hpp"
#include "support/temp_dir.hpp"

namespace qvn {
namespace {

using test::fake_token;

// JSON Lines of generated tokens (which compress poorly) up to `bytes`, with one more token
// of the test rule on the last line.
std::string large_transcript(std::size_t bytes, const std::string& last_token) {
  std::string out;
  out.reserve(bytes + 256);
  for (std::uint64_t i = 0; out.size() < bytes; ++i) {
    out += R"({"type":"user","message":{"content":")" + fake_token(i, 60).substr(4) + " " +
           fake_token(i + 7, 60).substr(4) + "\"}}\n";
  }
  out += R"({"type":"user","message":{"content":"key )" + last_token + "\"}}\n";
  return out;
}

// A monotonic clock a second further on every reading: the progress throttle never holds a
// report back, whatever the machine's speed.
class SecondPerReadingClock final : public ScanClock {
 public:
  FileTime wall_now() const override { return kFileTimeUnixEpoch + 1'749'369'600LL * 10'000'000; }
  std::int64_t monotonic_ns() const override { return now_.fetch_add(1'000'000'000); }

 private:
  mutable std::atomic<std::int64_t> now_{1'000'000'000};
};

TEST(ReadProgress, TheReaderTellsHowFarItGotInPlainAndCompressedFiles) {
  test::TempDir dir;
  test::ScanFixture fx;
  const std::string token = fake_token(99);
  const std::string content = large_transcript(6u << 20, token);
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"plain.jsonl", content},
      {"plain.jsonl.zst", test::zstd_compress(content)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_GT(c.bytes.size(), kReadProgressStepBytes + kReadProgressStepBytes / 2);
    const PlannedFile file = test::planned(dir.write(c.name, c.bytes), FileKind::jsonl);
    std::vector<std::uint64_t> told;
    const ReadProgressFn record = [&](std::uint64_t read) { told.push_back(read); };
    std::atomic<bool> cancel{false};
    const FileScanResult r = scan_file(file, fx.selection(), fx.key(), fx.limits, cancel, record);

    ASSERT_EQ(r.findings.size(), 1u);  // read to its end through the count
    EXPECT_EQ(r.bytes, content.size());
    ASSERT_FALSE(told.empty());
    EXPECT_GE(told.front(), kReadProgressStepBytes);
    EXPECT_LT(told.front(), file.size);
    for (std::size_t i = 1; i + 1 < told.size(); ++i) {
      EXPECT_GE(told[i], told[i - 1] + kReadProgressStepBytes) << i;
    }
    // The last count, told as the reading ends, is the whole file.
    EXPECT_EQ(told.back(), file.size);
  }
}

// The rules, key and clock of a run of `run_scan` over one file.
struct OneFileRun {
  std::shared_ptr<const RuleSet> rules;
  FingerprintKey key;
  ScanConfig config;
  SecondPerReadingClock clock;

  explicit OneFileRun(const std::filesystem::path& path) {
    ParsedRules parsed = parse_rule_file(test::kTestRules, "test.toml");
    EXPECT_TRUE(parsed.errors.empty());
    auto compiled = compile_rules(std::move(parsed.rules));
    EXPECT_TRUE(compiled.ok());
    if (compiled.ok()) rules = std::move(compiled).value();
    key.bytes.fill(7);
    config.custom_paths = {path};
    config.threads = 1;
  }
};

TEST(ReadProgress, ACancelPartWayThroughALargeFileCountsOnlyTheBytesRead) {
  test::TempDir dir;
  const std::filesystem::path path =
      dir.write("big.jsonl", large_transcript(12u << 20, fake_token(5)));
  const std::uint64_t size = std::filesystem::file_size(path);
  OneFileRun one(path);
  ASSERT_TRUE(one.rules);

  // The cancel comes from the progress of the file being read, as the stop button does.
  constexpr std::uint64_t kCancelAt = std::uint64_t{3} << 20;
  std::atomic<bool> cancel{false};
  std::uint64_t done_at_cancel = 0;
  std::vector<ScanProgress> reports;  // one worker: the callback is never entered twice
  const ProgressCallback progress = [&](const ScanProgress& p) {
    reports.push_back(p);
    if (!cancel && p.bytes_done >= kCancelAt) {
      done_at_cancel = p.bytes_done;
      cancel = true;
    }
  };
  const ScanReport r =
      run_scan(one.config, one.rules, one.key, StatusMap{}, progress, cancel, one.clock);

  ASSERT_TRUE(r.cancelled);
  ASSERT_GE(done_at_cancel, kCancelAt);
  ASSERT_EQ(r.files_scanned, 1u);
  ASSERT_FALSE(reports.empty());
  const ScanProgress& last = reports.back();
  EXPECT_EQ(last.files_done, 1u);
  EXPECT_EQ(last.bytes_total, size);
  // The reader stops at the next record once the cancel is set: less than another step of the
  // file is read after it (it would have told so), and never the rest of the file.
  EXPECT_GE(last.bytes_done, done_at_cancel);
  EXPECT_LT(last.bytes_done, done_at_cancel + kReadProgressStepBytes);
  EXPECT_LT(last.bytes_done, size / 2);
  // The records taken lie in what was read; the progress tells all that was read.
  EXPECT_GT(r.bytes_scanned, 0u);
  EXPECT_LE(r.bytes_scanned, last.bytes_done);
  for (std::size_t i = 1; i < reports.size(); ++i) {
    EXPECT_GE(reports[i].bytes_done, reports[i - 1].bytes_done) << i;
  }
}

TEST(ReadProgress, BytesDoneGrowWhileALargeFileIsRead) {
  test::TempDir dir;
  const std::string token = fake_token(5);
  const std::filesystem::path path = dir.write("big.jsonl", large_transcript(4u << 20, token));
  const std::uint64_t size = std::filesystem::file_size(path);

  ParsedRules parsed = parse_rule_file(test::kTestRules, "test.toml");
  ASSERT_TRUE(parsed.errors.empty());
  auto rules = compile_rules(std::move(parsed.rules));
  ASSERT_TRUE(rules.ok());
  FingerprintKey key;
  key.bytes.fill(7);
  ScanConfig config;
  config.custom_paths = {path};
  config.threads = 1;

  std::mutex mu;
  std::vector<ScanProgress> reports;
  const ProgressCallback progress = [&](const ScanProgress& p) {
    const std::lock_guard lock(mu);
    reports.push_back(p);
  };
  std::atomic<bool> cancel{false};
  const SecondPerReadingClock clock;
  const ScanReport r =
      run_scan(config, std::move(rules).value(), key, StatusMap{}, progress, cancel, clock);

  ASSERT_EQ(r.files_scanned, 1u);
  ASSERT_EQ(r.findings.size(), 1u);
  ASSERT_GE(reports.size(), 2u);
  bool inside = false;
  for (std::size_t i = 0; i < reports.size(); ++i) {
    const ScanProgress& p = reports[i];
    EXPECT_EQ(p.bytes_total, size);
    EXPECT_LE(p.bytes_done, size);
    if (i > 0) {
      EXPECT_GE(p.bytes_done, reports[i - 1].bytes_done) << i;
    }
    if (p.files_done == 0 && p.bytes_done > 0 && p.bytes_done < size) inside = true;
  }
  EXPECT_TRUE(inside) << "no report while the file was being read";
  EXPECT_EQ(reports.back().files_done, 1u);
  EXPECT_EQ(reports.back().bytes_done, size);
}

}  // namespace
}  // namespace qvn
