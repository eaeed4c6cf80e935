#include "qvn/fingerprint.hpp"

#include "support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace qvn {
namespace {

namespace fs = std::filesystem;

FingerprintKey counting_key(std::uint8_t first) {
  FingerprintKey key;
  for (std::size_t i = 0; i < key.bytes.size(); ++i) {
    key.bytes[i] = static_cast<std::uint8_t>(first + i);
  }
  return key;
}

// Expected values computed with
//   printf 'qvn-fingerprint-v1\0<secret>' | openssl dgst -sha256 -mac HMAC -macopt hexkey:<key>
// and, for ids, the label, a zero byte and each part as its 8-byte little-endian length and its
// bytes. Key A is the bytes 00..1f, key B is ffeeddccbbaa99887766554433221100 twice.
TEST(ComputeFingerprint, MatchesHmacSha256Vectors) {
  const FingerprintKey key_a = counting_key(0);
  FingerprintKey key_b;
  for (std::size_t i = 0; i < 32; ++i) {
    key_b.bytes[i] = static_cast<std::uint8_t>(0xFF - 0x11 * (i % 16));
  }
  const struct {
    const char* label;
    const FingerprintKey& key;
    std::string secret;
    const char* fingerprint;
  } cases[] = {
      {"ascii", key_a, "hunter2-not-a-secret", "646dc3456b63021a"},
      {"empty", key_a, "", "d23a04f88ade9aef"},
      {"utf-8", key_a, "caf\xC3\xA9-value", "31f0566721f327c1"},
      {"other key", key_b, "hunter2-not-a-secret", "2c9dac9cc8cef847"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compute_fingerprint(c.key, c.secret), c.fingerprint) << c.label;
  }
  EXPECT_NE(compute_fingerprint(key_a, "Hunter2-not-a-secret"),
            compute_fingerprint(key_a, "hunter2-not-a-secret"));
}

TEST(ComputeFindingId, MatchesVectorsAndSeparatesParts) {
  const FingerprintKey key = counting_key(0);
  EXPECT_EQ(
      compute_finding_id(key, {"0123456789abcdef", "/home/u/.claude/x.jsonl", "12", "7", "jwt"}),
      "fd3f6d92f0aff520a40d");
  EXPECT_EQ(compute_finding_id(key, {}), "791494278e7f29d57ac9");
  EXPECT_EQ(compute_finding_id(key, {"ab", "c"}), "17a368f1bebf312eecc1");
  EXPECT_EQ(compute_finding_id(key, {"a", "bc"}), "c5a7c8fd3bc14ebd92a0");
  EXPECT_NE(compute_finding_id(key, {"c", "ab"}), compute_finding_id(key, {"ab", "c"}));
  EXPECT_EQ(finding_id_for(key, "0123456789abcdef", "/home/u/.claude/x.jsonl", 12, 7, "jwt"),
            "fd3f6d92f0aff520a40d");
}

class KeyFileTest : public ::testing::Test {
 protected:
  fs::path key_path() const { return dir_ / "fingerprint.qvn-key"; }

  void write(const fs::path& p, const std::string& content) {
    std::ofstream out(p, std::ios::binary);
    out << content;
  }

  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  static std::string error_text(const Result<FingerprintKey, FingerprintKeyError>& r) {
    return r ? std::string("(loaded)") : fingerprint_key_error_text(r.error());
  }

  test::TempDir tmp_;
  const fs::path& dir_ = tmp_.path();
};

constexpr const char* kHexA = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";

TEST_F(KeyFileTest, AcceptedForms) {
  const std::string upper = "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F";
  const std::string forms[] = {
      kHexA,
      std::string(kHexA) + "\n",
      std::string(kHexA) + "\r\n",
      upper,
      "\xC2\xA0 " + std::string(kHexA) + "\t\xE2\x80\xA8",
  };
  int i = 0;
  for (const auto& form : forms) {
    write(key_path(), form);
    auto key = load_or_create_fingerprint_key(key_path());
    ASSERT_TRUE(key) << "form " << i << ": " << error_text(key);
    EXPECT_TRUE(*key == counting_key(0)) << "form " << i;
    EXPECT_EQ(read(key_path()), form) << "form " << i << ": the file is never rewritten";
    ++i;
  }
}

TEST_F(KeyFileTest, CorruptContent) {
  const std::string hex = kHexA;
  const std::string shown = key_path().string();
  const struct {
    const char* label;
    std::string content;
  } cases[] = {
      {"empty", ""},
      {"62 characters", hex.substr(0, 62)},
      {"66 characters", hex + "20"},
      {"odd length", hex.substr(0, 63)},
      {"space between two pairs", hex.substr(0, 30) + " " + hex.substr(30, 32)},
      {"non-hex character", "g" + hex.substr(1)},
      {"huge white space", std::string(70'000, ' ') + hex},
  };
  for (const auto& c : cases) {
    write(key_path(), c.content);
    auto key = load_or_create_fingerprint_key(key_path());
    ASSERT_FALSE(key) << c.label;
    EXPECT_EQ(key.error().kind, FingerprintKeyError::Kind::corrupt) << c.label;
    EXPECT_EQ(fingerprint_key_error_text(key.error()),
              "fingerprint key " + shown + " is corrupt (expected 64 hex characters)")
        << c.label;
    EXPECT_EQ(read(key_path()), c.content) << c.label << ": a corrupt file is left unchanged";
  }
}

TEST_F(KeyFileTest, UnreadablePlaces) {
  const std::string shown = key_path().string();

  // A symbolic link in the key's place is never followed, even to a valid key.
  write(dir_ / "elsewhere", kHexA);
  fs::create_symlink(dir_ / "elsewhere", key_path());
  auto linked = load_or_create_fingerprint_key(key_path());
  ASSERT_FALSE(linked);
  EXPECT_EQ(linked.error().kind, FingerprintKeyError::Kind::read);
  EXPECT_EQ(
      fingerprint_key_error_text(linked.error()),
      "cannot read fingerprint key " + shown + ": Too many levels of symbolic links (os error 40)");
  fs::remove(key_path());

  // A dangling link is not replaced either.
  fs::create_symlink(dir_ / "missing", key_path());
  auto dangling = load_or_create_fingerprint_key(key_path());
  ASSERT_FALSE(dangling);
  EXPECT_EQ(dangling.error().kind, FingerprintKeyError::Kind::read);
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
  fs::remove(key_path());

  fs::create_directory(key_path());
  auto folder = load_or_create_fingerprint_key(key_path());
  ASSERT_FALSE(folder);
  EXPECT_EQ(fingerprint_key_error_text(folder.error()),
            "cannot read fingerprint key " + shown + ": Is a directory (os error 21)");
  fs::remove(key_path());

  ASSERT_EQ(::mkfifo(key_path().c_str(), 0600), 0);
  auto fifo = load_or_create_fingerprint_key(key_path());
  ASSERT_FALSE(fifo);
  EXPECT_EQ(fifo.error().kind, FingerprintKeyError::Kind::read);
  fs::remove(key_path());

  write(key_path(), std::string(kHexA).substr(0, 62) + "\xFF\xFE");
  auto not_utf8 = load_or_create_fingerprint_key(key_path());
  ASSERT_FALSE(not_utf8);
  EXPECT_EQ(not_utf8.error().kind, FingerprintKeyError::Kind::read);
}

TEST_F(KeyFileTest, CreatesFoldersAndAPrivateFile) {
  const fs::path nested = dir_ / "a" / "b" / "fingerprint.qvn-key";
  auto key = load_or_create_fingerprint_key(nested);
  ASSERT_TRUE(key) << error_text(key);

  const std::string content = read(nested);
  ASSERT_EQ(content.size(), 64u);
  EXPECT_EQ(content.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(fs::status(nested).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(dir_ / "a").permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(dir_ / "a" / "b").permissions(), fs::perms::owner_all);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "a" / "b"), fs::directory_iterator()), 1);

  // Loading again gives the same key; a second installation gets another one.
  auto again = load_or_create_fingerprint_key(nested);
  ASSERT_TRUE(again);
  EXPECT_TRUE(*again == *key);
  auto other = load_or_create_fingerprint_key(dir_ / "other.qvn-key");
  ASSERT_TRUE(other);
  EXPECT_FALSE(*other == *key);
  EXPECT_NE(compute_fingerprint(*other, "same-secret"), compute_fingerprint(*key, "same-secret"));
}

TEST_F(KeyFileTest, NoRandomSourceCreatesNothing) {
  const RandomSource broken = [](std::span<std::uint8_t>) -> Result<Ok> {
    return Err{std::string("entropy pool unavailable")};
  };
  auto key = load_or_create_fingerprint_key(key_path(), broken);
  ASSERT_FALSE(key);
  EXPECT_EQ(key.error().kind, FingerprintKeyError::Kind::no_random);
  EXPECT_EQ(fingerprint_key_error_text(key.error()),
            "no secure random source: entropy pool unavailable");
  EXPECT_TRUE(fs::is_empty(dir_));

  // An existing key does not need the random source.
  write(key_path(), kHexA);
  EXPECT_TRUE(load_or_create_fingerprint_key(key_path(), broken));
}

TEST_F(KeyFileTest, FolderProblems) {
  // A file where a folder of the path should be is a read failure, not a creation.
  write(dir_ / "plain", "x");
  const fs::path under_file = dir_ / "plain" / "fingerprint.qvn-key";
  auto not_dir = load_or_create_fingerprint_key(under_file);
  ASSERT_FALSE(not_dir);
  EXPECT_EQ(
      fingerprint_key_error_text(not_dir.error()),
      "cannot read fingerprint key " + under_file.string() + ": Not a directory (os error 20)");

  // A folder that cannot be made (procfs refuses new folders, also to root).
  const fs::path unmakeable = "/proc/qvn-no-such-folder/fingerprint.qvn-key";
  auto no_folder = load_or_create_fingerprint_key(unmakeable);
  ASSERT_FALSE(no_folder);
  EXPECT_EQ(fingerprint_key_error_text(no_folder.error()),
            "cannot write fingerprint key " + unmakeable.string() +
                ": No such file or directory (os error 2)");

  if (::geteuid() != 0) {  // root writes into read-only folders
    fs::create_directory(dir_ / "locked");
    fs::permissions(dir_ / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    auto denied = load_or_create_fingerprint_key(dir_ / "locked" / "fingerprint.qvn-key");
    fs::permissions(dir_ / "locked", fs::perms::owner_all);
    ASSERT_FALSE(denied);
    EXPECT_EQ(denied.error().kind, FingerprintKeyError::Kind::write);
  }
}

TEST_F(KeyFileTest, ConcurrentCreationEndsWithOneKey) {
  constexpr int kThreads = 8;
  std::vector<FingerprintKey> keys(kThreads);
  std::vector<int> failures(kThreads, 0);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ready.fetch_add(1);
      while (ready.load() < kThreads) {
      }
      auto key = load_or_create_fingerprint_key(key_path());
      if (key) {
        keys[static_cast<std::size_t>(t)] = *key;
      } else {
        failures[static_cast<std::size_t>(t)] = 1;
      }
    });
  }
  for (auto& th : threads) th.join();

  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(failures[static_cast<std::size_t>(t)], 0) << "thread " << t;
    EXPECT_TRUE(keys[static_cast<std::size_t>(t)] == keys[0]) << "thread " << t;
  }
  auto stored = load_or_create_fingerprint_key(key_path());
  ASSERT_TRUE(stored);
  EXPECT_TRUE(*stored == keys[0]);
  // Only the key file is left: no temporary file survives.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir_)) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"fingerprint.qvn-key"});
  EXPECT_EQ(fs::status(key_path()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace
}  // namespace qvn
