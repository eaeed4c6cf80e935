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

// A scan cancelled part-way: the file it read to its end has its findings replaced and its
// index row moved on, as a completed scan would; the file whose reading the cancel cut short
// keeps every stored finding (some now at lines that moved) and gains what was found, and keeps
// its index row, as does the file not reached; the gone file is not swept. The run row says it
// was cancelled, counting what it kept. The next quick scan reads the file cut short again,
// skips the one read whole and sweeps the gone one: the store then holds what a full scan
// finds.
TEST_F(ScanStoreTest, ScanCancelledPartWayReplacesOnlyTheFilesItReadWhole) {
  const auto line = [](const std::string& token) {
    return R"({"type":"user","message":{"role":"user","content":"token )" + token + "\"}}\n";
  };
  const auto token = [](std::uint64_t salt) {
    return test::fake_token("ghp_", test::kAlnum, 36, salt);
  };
  // Lines without findings, `mib` MiB of them: both large files are told read past their first
  // MiB while they are being read, and the one worker reads the larger first.
  const auto padding = [&](int mib) {
    std::string text;
    const std::string filler = line(std::string(1000, 'x'));
    while (text.size() < static_cast<std::size_t>(mib) << 20) text += filler;
    return text;
  };
  const auto whole = [&](bool edited) {
    return (edited ? "" : line(token(40))) + line(token(41)) + padding(3) + line(token(42));
  };
  const auto cut = [&](bool edited) {
    return (edited ? "" : line(token(50))) + line(token(51)) + padding(2) + line(token(52));
  };
  const auto whole_path = dir_.write("agent/whole.jsonl", whole(false));
  const auto cut_path = dir_.write("agent/cut.jsonl", cut(false));
  dir_.write("agent/small.jsonl", line(token(60)));
  dir_.write("agent/gone.jsonl", line(token(70)));
  const ScanReport full = scan(ScanMode::full);
  ASSERT_EQ(full.findings.size(), 8u);
  ASSERT_TRUE(save_scan_run(store(), full).ok());
  FileIndex index = load_file_index(store()).value();
  const std::string first_seen = full.finished_at;

  // Both large files lose their first line, so that their other secrets move up a line.
  dir_.write("agent/whole.jsonl", whole(true));
  dir_.write("agent/cut.jsonl", cut(true));
  std::filesystem::remove(dir_ / "agent" / "gone.jsonl");
  const std::uint64_t whole_size = std::filesystem::file_size(whole_path);

  // Cancelled once the larger file is read and the next one told read part-way.
  std::atomic<bool> cancel{false};
  ScanConfig config;
  config.agent_roots = std::vector<AgentRoot>{};
  config.custom_paths = {dir_ / "agent"};
  config.threads = 1;
  const SteppingClock clock;
  const ScanReport cancelled = run_scan(
      config, *load_rules({}), key_, {},
      [&](const ScanProgress& p) {
        if (p.files_done == 1 && p.bytes_done > whole_size) cancel = true;
      },
      cancel, clock);
  ASSERT_TRUE(cancelled.cancelled);
  ASSERT_EQ(cancelled.files_scanned, 2u);
  ASSERT_EQ(cancelled.scanned_files.size(), 1u);
  EXPECT_EQ(cancelled.scanned_files[0].path, whole_path.string());
  auto run = save_scan_run(store(), cancelled);
  ASSERT_TRUE(run.ok()) << store_error_text(run.error());

  std::set<std::string> expected;
  for (const Finding& f : full.findings) {
    if (f.location.path != whole_path.string()) expected.insert(f.id);
  }
  const std::set<std::string> found = ids_of(cancelled.findings);
  expected.insert(found.begin(), found.end());
  auto state = load_state(store());
  ASSERT_TRUE(state.ok());
  EXPECT_EQ(ids_of(state->findings), expected);
  std::size_t in_whole = 0;
  for (const Finding& f : state->findings) in_whole += f.location.path == whole_path.string();
  EXPECT_EQ(in_whole, 2u);  // what the file holds now, no more
  for (const Finding& f : full.findings) {
    if (f.location.path != whole_path.string()) {
      EXPECT_EQ(raw().value("SELECT first_seen FROM findings WHERE id='" + f.id + "'"), first_seen);
    }
  }
  index[whole_path.native()].size = whole_size;
  index[whole_path.native()].mtime = cancelled.scanned_files[0].mtime;
  EXPECT_EQ(load_file_index(store()).value(), index);
  ASSERT_TRUE(state->last_run.has_value());
  EXPECT_TRUE(state->last_run->cancelled);
  EXPECT_EQ(state->last_run->findings, cancelled.findings.size());
  EXPECT_EQ(state->last_run->files_scanned, cancelled.files_scanned);

  const ScanReport quick = scan(ScanMode::quick, load_file_index(store()).value());
  EXPECT_EQ(quick.files_unchanged, 2u);
  ASSERT_EQ(quick.scanned_files.size(), 1u);
  EXPECT_EQ(quick.scanned_files[0].path, cut_path.string());
  ASSERT_TRUE(save_scan_run(store(), quick).ok());
  EXPECT_EQ(ids_of(load_state(store())->findings), ids_of(scan(ScanMode::full).findings));
}

}  // namespace
}  // namespace qvn
