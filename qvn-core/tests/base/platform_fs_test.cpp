#include "base/platform_fs.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/utf8.hpp"
#include "support/temp_dir.hpp"

namespace qvn::platform {
namespace {

TEST(Utf8Lossy, ReplacesEachMaximalInvalidSubpartOnce) {
  const struct {
    std::string_view bytes;
    std::string_view text;
  } cases[] = {
      {"plain/ascii", "plain/ascii"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"\xF0\x9F\x94\x91 key", "\xF0\x9F\x94\x91 key"},
      {"a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      // A truncated three-byte sequence is one subpart, the stray continuation another.
      {"\xE2\x82"
       "x\x80",
       "\xEF\xBF\xBD"
       "x\xEF\xBF\xBD"},
      // Overlong and surrogate encodings: every byte is its own subpart.
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      // A four-byte sequence cut at the end of the text.
      {"ok\xF0\x9F\x94", "ok\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_lossy(c.bytes), c.text) << testing::PrintToString(std::string(c.bytes));
    EXPECT_EQ(qvn::is_valid_utf8(c.bytes), c.bytes == c.text)
        << testing::PrintToString(std::string(c.bytes));
  }
  EXPECT_EQ(display_path(std::filesystem::path("/home/u/\xFFname.jsonl")),
            "/home/u/\xEF\xBF\xBDname.jsonl");
}

TEST(OsErrorText, CarriesMessageAndNumber) {
  EXPECT_EQ(os_error_text(std::error_code(ENOENT, std::system_category())),
            "No such file or directory (os error 2)");
  EXPECT_EQ(os_error_text(std::error_code(EACCES, std::generic_category())),
            "Permission denied (os error 13)");
}

TEST(PlatformMetadata, KindsOfEntries) {
  test::TempDir dir;
  dir.write("file.txt", "12345");
  dir.mkdir("folder");
  dir.symlink("folder", "link-to-folder");
  dir.symlink("nowhere", "dangling");
  dir.fifo("pipe");
  dir.set_mtime("file.txt", 1'700'000'000, 500);
  const Platform& sys = system_platform();

  auto file = sys.lstat(dir / "file.txt");
  ASSERT_TRUE(file.ok());
  EXPECT_EQ(file->type, FileType::regular);
  EXPECT_EQ(file->size, 5u);
  EXPECT_EQ(file->mtime, file_time_from_unix(1'700'000'000, 500));

  const struct {
    const char* name;
    FileType lstat_type;
    bool stat_ok;
  } cases[] = {
      {"folder", FileType::directory, true},
      {"link-to-folder", FileType::symlink, true},
      {"dangling", FileType::symlink, false},
      {"pipe", FileType::other, true},
  };
  for (const auto& c : cases) {
    auto meta = sys.lstat(dir / c.name);
    ASSERT_TRUE(meta.ok()) << c.name;
    EXPECT_EQ(meta->type, c.lstat_type) << c.name;
    EXPECT_EQ(sys.stat(dir / c.name).ok(), c.stat_ok) << c.name;
  }
  auto missing = sys.lstat(dir / "missing");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().value(), ENOENT);
}

TEST(PlatformListing, ListsNamesAndRefusesLinksAndNonFolders) {
  test::TempDir dir;
  dir.write("a/one");
  dir.write("a/two");
  dir.mkdir("a/sub");
  dir.symlink("a", "link");
  dir.fifo("pipe");
  const Platform& sys = system_platform();

  auto listing = sys.list_dir(dir / "a");
  EXPECT_FALSE(listing.error.has_value());
  std::vector<std::string> names;
  for (const auto& n : listing.names) names.push_back(n.string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"one", "sub", "two"}));

  // The walker never enters a link, even one to a folder; a pipe is never opened for waiting.
  for (const char* name : {"link", "pipe", "a/one", "missing"}) {
    auto refused = sys.list_dir(dir / name);
    EXPECT_TRUE(refused.error.has_value()) << name;
    EXPECT_TRUE(refused.names.empty()) << name;
  }
  // The home check follows a link to a folder.
  EXPECT_TRUE(sys.check_listable(dir / "link").ok());
  EXPECT_FALSE(sys.check_listable(dir / "missing").ok());
}

TEST(PlatformProfile, HomeVariableWinsAndEmptyFallsBackToPasswordDatabase) {
  struct FakeEnv : Platform {
    std::optional<std::string> home;
    std::optional<std::string> env(const char* name) const override {
      if (std::string_view(name) == "HOME") return home;
      return std::nullopt;
    }
  };
  FakeEnv with_home;
  with_home.home = "/srv/someone";
  EXPECT_EQ(with_home.profile_dir(), std::filesystem::path("/srv/someone"));

  // Set but empty counts as unset: the password database answers (root's entry here, or the
  // entry of whoever runs the tests).
  FakeEnv empty_home;
  empty_home.home = "";
  auto from_db = empty_home.profile_dir();
  ASSERT_TRUE(from_db.has_value());
  EXPECT_FALSE(from_db->empty());
  EXPECT_TRUE(from_db->is_absolute());
}

}  // namespace
}  // namespace qvn::platform
