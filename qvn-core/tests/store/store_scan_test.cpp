// A real scan saved and loaded again: what the store keeps of it, the quick rescan that reads
// the file index, and the sweep of a deleted file. The planted secrets never reach the file.

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>

#include "qvn/fingerprint.hpp"
#include "qvn/rules.hpp"
#include "qvn/scan.hpp"
#include "store/store_fixture.hpp"
#include "support/fake_data.hpp"
#include "support/scan_fixture.hpp"

namespace qvn {
namespace {

class ScanStoreTest : public test::StoreTest {
 protected:
  ScanReport scan(ScanMode mode, std::optional<FileIndex> previous = std::nullopt,
                  ScanLimits limits = {}) {
    ScanConfig config;
    config.limits = limits;
    config.agent_roots = std::vector<AgentRoot>{};  // no agent homes, only the custom folder
    config.custom_paths = {dir_ / "agent"};
    config.mode = mode;
    config.threads = 2;
    config.previous_files = std::move(previous);
    auto rules = load_rules({});
    EXPECT_TRUE(rules.ok());
    std::atomic<bool> cancel{false};
    return run_scan(config, *rules, key_, {}, {}, cancel);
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

}  // namespace
}  // namespace qvn
