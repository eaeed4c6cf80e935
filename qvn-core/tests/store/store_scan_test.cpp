// A real scan saved and loaded again: what the store keeps of it, the quick rescan that reads
// the file index, the sweep of a deleted file and a scan cancelled part-way. The planted secrets
// never reach the file.

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <set>

#include "qvn/fingerprint.hpp"
#include "qvn/rules.hpp"
#include "qvn/scan.hpp"
#include "store/store_fixture.hpp"
#include "support/fake_data.hpp"
#include "support/scan_fixture.hpp"

namespace qvn {
namespace {

// The system's wall clock, and a monotonic clock that moves 200 ms at every reading, so that
// no progress report is held back.
class SteppingClock final : public ScanClock {
 public:
  FileTime wall_now() const override { return system_scan_clock().wall_now(); }
  std::int64_t monotonic_ns() const override { return now_.fetch_add(200'000'000); }

 private:
  mutable std::atomic<std::int64_t> now_{0};
};

class ScanStoreTest : public test::StoreTest {
 protected:
  ScanReport scan(ScanMode mode, std::optional<FileIndex> previous = std::nullopt,
                  ScanLimits limits = {}, std::optional<std::uint64_t> cancel_after = {}) {
    ScanConfig config;
    config.limits = limits;
    config.agent_roots = std::vector<AgentRoot>{};  // no agent homes, only the custom folder
    config.custom_paths = {dir_ / "agent"};
    config.mode = mode;
    config.threads = cancel_after ? 1 : 2;
    config.previous_files = std::move(previous);
    auto rules = load_rules({});
    EXPECT_TRUE(rules.ok());
    std::atomic<bool> cancel{false};
    ProgressCallback progress;
    if (cancel_after) {
      progress = [&](const ScanProgress& p) {
        if (p.files_done >= *cancel_after) cancel = true;
      };
    }
    const SteppingClock clock;
    return run_scan(config, *rules, key_, {}, progress, cancel, clock);
  }

  static std::set<std::string> ids_of(const std::vector<Finding>& findings) {
    std::set<std::string> ids;
    for (const Finding& f : findings) ids.insert(f.id);
    return ids;
  }

  FingerprintKey key_{std::array<std::uint8_t, 32>{7, 1, 2, 3}};
};

TEST_F(ScanStoreTest, ScanSaveLoadRescanAndSweep) {
  const std::string github = test::fake_token("ghp_", test::kAlnum, 36, 11);
  const std::string stripe = test::fake_token("sk_live_", test::kAlnum, 32, 12);
  const auto notes = dir_.write("agent/notes.txt", "export GITHUB_TOKEN=" + github + "\n");
  const auto session = dir_.write(
      "agent/session.jsonl",
      R"({"type":"user","message":{"role":"user","content":"stripe key )" + stripe + "\"}}\n");

  ScanReport first = scan(ScanMode::full);
  ASSERT_EQ(first.scanned_files.size(), 2u);
  ASSERT_GE(first.findings.size(), 2u);
  ASSERT_TRUE(save_scan_run(store(), first).ok());

  auto state = load_state(store());
  ASSERT_TRUE(state.ok());
  ASSERT_EQ(state->findings.size(), first.findings.size());
  for (const Finding& f : state->findings) {
    auto same = std::find_if(first.findings.begin(), first.findings.end(),
                             [&](const Finding& g) { return g.id == f.id; });
    ASSERT_NE(same, first.findings.end());
    EXPECT_EQ(f.masked, same->masked);
    EXPECT_EQ(f.fingerprint, same->fingerprint);
  }

  // Quick mode skips both unchanged files; their findings stay stored.
  auto index = load_file_index(store());
  ASSERT_TRUE(index.ok());
  ScanReport quick = scan(ScanMode::quick, *index);
  EXPECT_EQ(quick.files_unchanged, 2u);
  EXPECT_TRUE(quick.scanned_files.empty());
  ASSERT_TRUE(save_scan_run(store(), quick).ok());
  EXPECT_EQ(load_state(store())->findings.size(), first.findings.size());

  // The deleted file's findings go at the next save.
  std::filesystem::remove(notes);
  ScanReport after = scan(ScanMode::quick, *load_file_index(store()));
  ASSERT_TRUE(save_scan_run(store(), after).ok());
  auto last = load_state(store());
  ASSERT_TRUE(last.ok());
  ASSERT_FALSE(last->findings.empty());
  for (const Finding& f : last->findings) EXPECT_EQ(f.location.path, session.string());
  store_.reset();

  for (const auto& entry : std::filesystem::directory_iterator(db_file_.parent_path())) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    for (const std::string* secret : {&github, &stripe}) {
      const std::string body = secret->substr(secret->size() - 20);
      EXPECT_EQ(bytes.find(body), std::string::npos)
          << "a planted secret reached " << entry.path().filename();
    }
  }
}

// A file whose name is not UTF-8 is saved, kept by the next save and known to the quick scan.
TEST_F(ScanStoreTest, FileNamedWithBytesThatAreNotUtf8StaysStoredAndIndexed) {
  const std::string token = test::fake_token("ghp_", test::kAlnum, 36, 31);
  const auto notes = dir_.write("agent/notes-\xff.txt", "export GITHUB_TOKEN=" + token + "\n");
  const ScanReport first = scan(ScanMode::full);
  ASSERT_EQ(first.scanned_files.size(), 1u);
  ASSERT_EQ(first.findings.size(), 1u);
  EXPECT_EQ(first.findings[0].raw_path, notes.native());
  ASSERT_TRUE(save_scan_run(store(), first).ok());

  auto state = load_state(store());
  ASSERT_TRUE(state.ok());
  ASSERT_EQ(state->findings.size(), 1u);
  EXPECT_EQ(state->findings[0].raw_path, notes.native());

  const ScanReport quick = scan(ScanMode::quick, *load_file_index(store()));
  EXPECT_EQ(quick.files_unchanged, 1u);
  ASSERT_TRUE(save_scan_run(store(), quick).ok());
  EXPECT_EQ(load_state(store())->findings.size(), 1u);
}

TEST_F(ScanStoreTest, FileThatFailsToReadKeepsItsStoredFindingsAndIndexRow) {
  const std::string first = test::fake_token("ghp_", test::kAlnum, 36, 21);
  const std::string second = test::fake_token("ghp_", test::kAlnum, 36, 22);
  const auto line = [](const std::string& token) {
    return R"({"type":"user","message":{"role":"user","content":"token )" + token + "\"}}\n";
  };
  const auto rollout = dir_.write("agent/rollout.jsonl.zst", test::zstd_compress(line(first)));
  ASSERT_TRUE(save_scan_run(store(), scan(ScanMode::full)).ok());
  ASSERT_EQ(load_state(store())->findings.size(), 1u);
  const auto indexed = load_file_index(store());
  ASSERT_TRUE(indexed.ok());

  // The file changes, and its next read fails part-way (its decompression budget runs out).
  dir_.write("agent/rollout.jsonl.zst", test::zstd_compress(line(second) + line(second)));
  ScanLimits tight;
  tight.max_decompressed_bytes = 8;
  const ScanReport failed = scan(ScanMode::full, std::nullopt, tight);
  EXPECT_TRUE(failed.scanned_files.empty());
  ASSERT_EQ(failed.issues.size(), 1u);
  EXPECT_EQ(failed.issues[0].path, rollout.string());
  EXPECT_EQ(failed.issues[0].kind, IssueKind::decompression);
  ASSERT_TRUE(save_scan_run(store(), failed).ok());

  auto kept = load_state(store());
  ASSERT_TRUE(kept.ok());
  ASSERT_EQ(kept->findings.size(), 1u);
  EXPECT_EQ(kept->issues, failed.issues);
  EXPECT_EQ(load_file_index(store()).value(), *indexed);

  // A quick scan does not take the changed file for unchanged: it reads it again.
  const ScanReport quick = scan(ScanMode::quick, *load_file_index(store()));
  EXPECT_EQ(quick.files_unchanged, 0u);
  ASSERT_EQ(quick.scanned_files.size(), 1u);
  ASSERT_TRUE(save_scan_run(store(), quick).ok());
  auto after = load_state(store());
  ASSERT_TRUE(after.ok());
  ASSERT_EQ(after->findings.size(), 2u);  // the second token, on both lines
  for (const Finding& f : after->findings) {
    EXPECT_NE(f.fingerprint, kept->findings[0].fingerprint);
  }
}

// A scan cancelled part-way adds what it found and takes nothing away: every stored finding
// stays (those of a file it read again, and of a file gone since), the file index is as it was,
// and its run row says it was cancelled, counting what it kept. The next quick scan then reads
// every file the cancelled one changed nothing for, and sweeps the gone one.
TEST_F(ScanStoreTest, ScanCancelledPartWayKeepsAllAndAddsWhatItFound) {
  const auto line = [](const std::string& token) {
    return R"({"type":"user","message":{"role":"user","content":"token )" + token + "\"}}\n";
  };
  const auto token = [](std::uint64_t salt) {
    return test::fake_token("ghp_", test::kAlnum, 36, salt);
  };
  // Sizes apart, so that the one worker reads them in a known order (largest first).
  for (int i = 0; i < 4; ++i) {
    std::string content;
    for (int k = 0; k <= 3 - i; ++k) content += line(token(40 + 10 * i + k));
    dir_.write("agent/s" + std::to_string(i) + ".jsonl", content);
  }
  const ScanReport full = scan(ScanMode::full);
  ASSERT_EQ(full.findings.size(), 10u);
  ASSERT_TRUE(save_scan_run(store(), full).ok());
  const FileIndex index = load_file_index(store()).value();
  const std::string first_seen = full.finished_at;

  // The largest file gains a secret and loses one; the smallest is gone; a new one appears.
  dir_.write("agent/s0.jsonl", line(token(90)) + line(token(41)) + line(token(42)) +
                                   line(token(43)) + line(token(91)));
  std::filesystem::remove(dir_ / "agent" / "s3.jsonl");
  dir_.write("agent/s4.jsonl", line(token(92)));

  const ScanReport cancelled = scan(ScanMode::full, std::nullopt, {}, 2);
  ASSERT_TRUE(cancelled.cancelled);
  ASSERT_LT(cancelled.files_scanned, 4u);  // part-way
  ASSERT_FALSE(cancelled.findings.empty());
  auto run = save_scan_run(store(), cancelled);
  ASSERT_TRUE(run.ok()) << store_error_text(run.error());

  std::set<std::string> expected = ids_of(full.findings);
  const std::set<std::string> found = ids_of(cancelled.findings);
  expected.insert(found.begin(), found.end());
  auto state = load_state(store());
  ASSERT_TRUE(state.ok());
  EXPECT_EQ(ids_of(state->findings), expected);
  EXPECT_GT(expected.size(), full.findings.size());  // the new secrets of s0 were added
  for (const Finding& f : full.findings) {
    EXPECT_EQ(raw().value("SELECT first_seen FROM findings WHERE id='" + f.id + "'"), first_seen);
  }
  EXPECT_EQ(load_file_index(store()).value(), index);
  ASSERT_TRUE(state->last_run.has_value());
  EXPECT_TRUE(state->last_run->cancelled);
  EXPECT_EQ(state->last_run->findings, cancelled.findings.size());
  EXPECT_EQ(state->last_run->files_scanned, cancelled.files_scanned);

  // A quick scan reads the changed and the new file and sweeps the gone one: the store then
  // holds what a full scan finds.
  const ScanReport quick = scan(ScanMode::quick, load_file_index(store()).value());
  EXPECT_EQ(quick.files_unchanged, 2u);
  ASSERT_TRUE(save_scan_run(store(), quick).ok());
  EXPECT_EQ(ids_of(load_state(store())->findings), ids_of(scan(ScanMode::full).findings));
}

}  // namespace
}  // namespace qvn
