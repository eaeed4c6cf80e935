/*
 * Exercises the filesystem layer against real files in a temporary folder. It covers lossy UTF-8
 * conversion and path display, OS error texts, lstat and stat metadata, and directory listing. It
 * also covers open_regular with and without link following and beneath-folder confinement,
 * read_full's limits, and profile_dir's handling of HOME. The open_regular cases run with
 * component-by-component resolution, and again with kernel resolution when kernel_resolves_beneath
 * reports it; both must give the same content or error for every case.
 */
#include "base/platform_fs.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <variant>

#include "base/utf8.hpp"
#include "support/temp_dir.hpp"

namespace qvn::platform {
namespace {

// Invalid input is replaced by one three-byte replacement sequence per maximal invalid subpart. A
// truncated prefix of a valid sequence counts as one subpart. The overlong and surrogate forms
// named in the cases give one replacement per byte.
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
    // Input counts as valid exactly when the lossy conversion leaves it unchanged.
    EXPECT_EQ(qvn::is_valid_utf8(c.bytes), c.bytes == c.text)
        << testing::PrintToString(std::string(c.bytes));
  }
  // display_path applies the same lossy conversion to a path's raw bytes.
  EXPECT_EQ(display_path(std::filesystem::path("/home/u/\xFFname.jsonl")),
            "/home/u/\xEF\xBF\xBDname.jsonl");
}

// The text is the system message followed by the errno in parentheses. The system and generic
// categories give the same text for the same number; for example, ENOENT gives 2.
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
  // lstat's mtime is expected to equal file_time_from_unix of the same seconds and sub-second
  // pair, so the fraction survives the round trip.
  dir.set_mtime("file.txt", 1'700'000'000, 500);
  const Platform& sys = system_platform();

  auto file = sys.lstat(dir / "file.txt");
  ASSERT_TRUE(file.ok());
  EXPECT_EQ(file->type, FileType::regular);
  EXPECT_EQ(file->size, 5u);
  EXPECT_EQ(file->mtime, file_time_from_unix(1'700'000'000, 500));

  // lstat describes the entry itself, so both links report symlink. stat follows links and fails
  // only for the dangling one.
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
  // error() holds an error_code whose value is the raw errno.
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

  // Names come back without the folder prefix and in no promised order, hence the sort.
  auto listing = sys.list_dir(dir / "a");
  EXPECT_FALSE(listing.error.has_value());
  std::vector<std::string> names;
  for (const auto& n : listing.names) names.push_back(n.string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"one", "sub", "two"}));

  // The walker never enters a link, even one to a folder; a pipe is never opened for waiting.
  for (const char* name : {"link", "pipe", "a/one", "missing"}) {
    // Each refusal carries an error and no partial names. A link to a folder, a pipe, a regular
    // file and a missing path are all refused.
    auto refused = sys.list_dir(dir / name);
    EXPECT_TRUE(refused.error.has_value()) << name;
    EXPECT_TRUE(refused.names.empty()) << name;
  }
  // The home check follows a link to a folder.
  EXPECT_TRUE(sys.check_listable(dir / "link").ok());
  EXPECT_FALSE(sys.check_listable(dir / "missing").ok());
}

// What an open gives: the file's content, or the error.
using Opened = std::variant<std::string, std::error_code>;

// Reads with a 1024-byte limit, using the size from the open's stat as the expected size. On
// success it also checks that the stat described a regular file of exactly the bytes read.
Opened open_and_read(const Platform& sys, const std::filesystem::path& path,
                     const OpenOptions& options) {
  auto opened = sys.open_regular(path, options);
  if (!opened) return opened.error();
  std::string text;
  auto read = read_full(opened->fd, text, 1024, opened->stat.size);
  if (!read) return read.error();
  EXPECT_EQ(opened->stat.type, FileType::regular);
  EXPECT_EQ(opened->stat.size, text.size());
  return text;
}

// Equality of error_code compares category as well as value, so expected system errors must use
// system_category.
std::error_code sys_error(int number) { return {number, std::system_category()}; }

TEST(PlatformOpenRegular, LinksAsTheOptionsSayAndNoneBelowTheFolder) {
  test::TempDir dir;
  dir.write("home/area/sub/file.txt", "inside");
  dir.write("outside/sub/file.txt", "outside");
  dir.symlink(dir / "outside/sub", "home/area/swapped");
  dir.symlink("file.txt", "home/area/sub/link.txt");
  dir.symlink(dir / "home", "home-link");
  dir.mkdir("home/area/folder");
  dir.fifo("home/area/pipe");
  const std::filesystem::path home = dir / "home";
  // follow_links governs only the last component: link.txt is refused with ELOOP without it, yet
  // the swapped folder link on the path is followed. beneath confines resolution to the given
  // folder.
  const OpenOptions own_links{.follow_links = false, .beneath = {}};
  const OpenOptions all_links{.follow_links = true, .beneath = {}};
  const OpenOptions below_home{.follow_links = true, .beneath = home};
  // The beneath folder may itself be reached through a link, or written with ./ and doubled
  // separators. The cases expect it to be resolved before confinement applies.
  const OpenOptions below_link{.follow_links = false, .beneath = dir / "home-link"};
  const OpenOptions below_dotted{.follow_links = false, .beneath = dir / "./home//"};
  const OpenOptions below_missing{.follow_links = false, .beneath = dir / "none"};
  const struct {
    const char* name;
    std::filesystem::path path;
    // Refers to the options objects above, which outlive the cases array.
    const OpenOptions& options;
    Opened expected;
  } cases[] = {
      {"plain file", home / "area/sub/file.txt", own_links, "inside"},
      {"last link refused", home / "area/sub/link.txt", own_links, sys_error(ELOOP)},
      {"last link followed", home / "area/sub/link.txt", all_links, "inside"},
      {"folder link followed without a folder", home / "area/swapped/file.txt", own_links,
       "outside"},
      {"below: plain file", home / "area/sub/file.txt", below_home, "inside"},
      {"below: the folder itself through a link", dir / "home-link/area/sub/file.txt", below_link,
       "inside"},
      {"below: folder and path written differently", dir / "home/./area//sub/file.txt",
       below_dotted, "inside"},
      {"below: a folder swapped for a link", home / "area/swapped/file.txt", below_home,
       make_error_code(OpenError::link_on_path)},
      {"below: a link as the file", home / "area/sub/link.txt", below_home, sys_error(ELOOP)},
      {"below: a folder", home / "area/folder", below_home, sys_error(EISDIR)},
      {"below: a pipe never waits", home / "area/pipe", below_home,
       make_error_code(OpenError::not_regular_file)},
      {"below: missing", home / "area/none/file.txt", below_home, sys_error(ENOENT)},
      {"below: a file as a folder", home / "area/sub/file.txt/x", below_home, sys_error(ENOTDIR)},
      {"below: climbing out", home / "area/../../outside/sub/file.txt", below_home,
       sys_error(EXDEV)},
      {"below: not under the folder", dir / "outside/sub/file.txt", below_home, sys_error(EXDEV)},
      {"below: the folder itself", home, below_home, sys_error(EISDIR)},
      {"below: missing folder", dir / "none/file.txt", below_missing, sys_error(ENOENT)},
  };
  // Walk resolution is always tested; kernel resolution only where the running kernel offers it.
  // Errors differ by cause: a link inside the folder gives OpenError::link_on_path, climbing out
  // or a path outside the folder gives EXDEV, and a pipe gives not_regular_file instead of a
  // blocking open.
  std::vector<BeneathResolution> resolutions = {BeneathResolution::walk};
  if (kernel_resolves_beneath()) resolutions.push_back(BeneathResolution::kernel);
  for (const BeneathResolution resolution : resolutions) {
    // The same cases must give identical results under either resolution.
    const Platform sys(resolution);
    for (const auto& c : cases) {
      const Opened got = open_and_read(sys, c.path, c.options);
      EXPECT_EQ(got, c.expected) << c.name
                                 << (resolution == BeneathResolution::walk
                                         ? " (component by component)"
                                         : " (by the kernel)");
    }
  }
  // OpenError codes also render through os_error_text, with no number appended.
  EXPECT_EQ(os_error_text(make_error_code(OpenError::not_regular_file)), "not a regular file");
}

TEST(ReadFull, ReadsToTheEndOrTheLimit) {
  test::TempDir dir;
  dir.write("six.txt", "abcdef");
  dir.write("empty.txt", "");
  // expected is only a size hint. A hint of 0 makes the buffer grow, and a hint of 100 for six
  // bytes still yields six. The limit cuts at 4 even though the hint says 6.
  const struct {
    const char* name;
    const char* file;
    std::size_t limit;
    std::uint64_t expected;
    std::string text;
  } cases[] = {
      {"whole file, its size known", "six.txt", 100, 6, "abcdef"},
      {"whole file, the buffer grown", "six.txt", 100, 0, "abcdef"},
      {"cut at the limit", "six.txt", 4, 6, "abcd"},
      {"limit equal to the size", "six.txt", 6, 100, "abcdef"},
      {"empty file", "empty.txt", 100, 0, ""},
  };
  for (const auto& c : cases) {
    auto opened = system_platform().open_regular(dir / c.file, {});
    ASSERT_TRUE(opened.ok()) << c.name;
    // out starts non-empty to show that read_full replaces the string's content rather than
    // appending to it.
    std::string out = "stale";
    ASSERT_TRUE(read_full(opened->fd, out, c.limit, c.expected).ok()) << c.name;
    EXPECT_EQ(out, c.text) << c.name;
  }

  // A pipe hands over what it holds, less than asked for; reads go on until the writer closes.
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  FileDescriptor reader(ends[0]);
  FileDescriptor writer(ends[1]);
  ASSERT_EQ(::write(writer.get(), "abc", 3), 3);
  ASSERT_EQ(::write(writer.get(), "def", 3), 3);
  // Closing the writer gives the reader end of file; otherwise read_full would keep waiting for
  // more data.
  ASSERT_EQ(writer.close(), 0);
  std::string out;
  // The hint of 1 is below the six bytes available; reading goes on past it until end of file.
  ASSERT_TRUE(read_full(reader, out, 100, 1).ok());
  EXPECT_EQ(out, "abcdef");

  // A descriptor that cannot be read gives the system's error.
  FileDescriptor closed;
  // A read on a default-constructed FileDescriptor is expected to fail with EBADF.
  EXPECT_EQ(read_full(closed, out, 100, 0).error(), sys_error(EBADF));
}

TEST(PlatformProfile, HomeVariableWinsAndEmptyFallsBackToPasswordDatabase) {
  // Only env is overridden, so the real profile_dir runs and reads HOME through this override.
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
  // The password-database answer depends on the account running the tests, so it is checked only
  // for being non-empty and absolute.
  auto from_db = empty_home.profile_dir();
  ASSERT_TRUE(from_db.has_value());
  EXPECT_FALSE(from_db->empty());
  EXPECT_TRUE(from_db->is_absolute());
}

}  // namespace
}  // namespace qvn::platform
