/*
 * Checks how regular files are opened and read through ByteReader. It covers which path kinds open
 * and the error kind each refusal gets, how platform open errors become issue text, and how an
 * open reader behaves while its file changes. size() is fixed when the reader opens, while
 * status() reports the open file as it is now. Reads continue past the opening size when the file
 * grows but fail when it shrinks below that size.
 */
#include "read/byte_reader.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_dir.hpp"

namespace qvn {
namespace {

// Reads through a seven-byte buffer, so every file takes several short reads. It returns what was
// read up to the first error, storing that error when asked, or everything up to a zero-length
// read.
std::string read_all(ByteReader& r, std::optional<IoError>* error = nullptr) {
  std::string out;
  char buf[7];
  for (;;) {
    auto got = r.read(std::span<char>(buf, sizeof buf));
    if (!got) {
      if (error) *error = got.error();
      return out;
    }
    if (*got == 0) return out;
    out.append(buf, *got);
  }
}

TEST(OpenRegularFile, OnlyRegularFilesOpen) {
  test::TempDir dir;
  dir.write("file.txt", "hello\n");
  dir.mkdir("folder");
  dir.symlink("file.txt", "link.txt");
  dir.symlink("missing.txt", "dangling.txt");
  dir.fifo("pipe");
  const struct {
    const char* rel;
    std::optional<IoErrorKind> error;
  } cases[] = {
      {"file.txt", std::nullopt},
      {"missing.txt", IoErrorKind::not_found},
      {"folder", IoErrorKind::is_a_directory},
      {"link.txt", IoErrorKind::not_regular_file},
      {"dangling.txt", IoErrorKind::not_regular_file},
      // A pipe with no writer would block a plain open; it is refused at once.
      {"pipe", IoErrorKind::not_regular_file},
      {"file.txt/inside", IoErrorKind::not_a_directory},
  };
  // Symbolic links are refused even when they point at a regular file, a dangling one gets the
  // same kind, and a path that continues through a file reports not_a_directory.
  for (const auto& c : cases) {
    auto r = open_regular_file(dir / c.rel);
    if (!c.error) {
      ASSERT_TRUE(r.ok()) << c.rel << ": " << r.error().text;
      EXPECT_EQ(r->size(), 6u);
      EXPECT_EQ(read_all(*r), "hello\n");
    } else {
      ASSERT_FALSE(r.ok()) << c.rel;
      EXPECT_EQ(r.error().kind, *c.error) << c.rel << ": " << r.error().text;
    }
  }
}

// A system that refuses every open with one error.
struct RefusingPlatform : platform::Platform {
  std::error_code error;
  explicit RefusingPlatform(std::error_code e) : error(e) {}
  // Only open_regular is overridden, returning the stored code, so open_regular_file sees that
  // error without touching the file system.
  Result<platform::OpenedFile, std::error_code> open_regular(
      const std::filesystem::path&, const platform::OpenOptions&) const override {
    return Err{error};
  }
};

TEST(OpenRegularFile, PermissionDeniedAndOtherRefusalsKeepTheirKindAndText) {
  const struct {
    std::error_code error;
    const char* issue;
  } cases[] = {
      {{EACCES, std::system_category()},
       "cannot open: permission denied: Permission denied (os error 13)"},
      {{ENOENT, std::system_category()},
       "cannot open: entity not found: No such file or directory (os error 2)"},
      {{ELOOP, std::system_category()},
       "cannot open: not a regular file: Too many levels of symbolic links (os error 40)"},
      {platform::OpenError::not_regular_file, "cannot open: not a regular file"},
      {platform::OpenError::link_on_path,
       "cannot open: not a directory: a folder on the path is a symbolic link; links below the "
       "scanned folder are not followed"},
  };
  // A system code gives the kind text, then the system message and the raw code in parentheses,
  // after the prefix passed in. The platform's own codes carry no system part, and ELOOP maps to
  // the not-a-regular-file kind.
  for (const auto& c : cases) {
    const RefusingPlatform sys(c.error);
    auto r = open_regular_file(sys, "/any/file.txt", {});
    ASSERT_FALSE(r.ok()) << c.issue;
    EXPECT_EQ(io_error_issue_text("cannot open: ", r.error()), c.issue);
  }
}

TEST(FileReader, StatusIsThatOfTheOpenFileNow) {
  test::TempDir dir;
  const auto p = dir.write("log.txt", "abc");
  dir.set_mtime("log.txt", 1'700'000'000, 123);
  auto r = open_regular_file(p);
  ASSERT_TRUE(r.ok());
  const auto first = r->status();
  ASSERT_TRUE(first.ok());
  struct stat st {};
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  EXPECT_EQ(*first, (FileStatus{3, 1'700'000'000, 123, static_cast<std::uint64_t>(st.st_dev),
                                static_cast<std::uint64_t>(st.st_ino)}));

  // status() is queried again on each call, so the new mtime and the appended size show up.
  dir.set_mtime("log.txt", 1'700'000'000, 124);
  EXPECT_EQ(r->status()->mtime_nanoseconds, 124);
  { std::ofstream(p, std::ios::app) << "d"; }
  EXPECT_EQ(r->status()->size, 4u);
  // Another file put at the path does not change what the open file reports.
  const auto other = dir.write("other.txt", "xyz");
  // After the rename, status() still reports the first inode, and size() stays 3, the size at
  // opening.
  std::filesystem::rename(other, p);
  EXPECT_EQ(r->status()->inode, first->inode);
  EXPECT_EQ(r->size(), 3u);
}

TEST(FileReader, FileCutShortWhileReadFailsInsteadOfEndingEarly) {
  test::TempDir dir;
  const auto p = dir.write("log.txt", std::string(100, 'a'));
  auto r = open_regular_file(p);
  ASSERT_TRUE(r.ok());
  char buf[30];
  ASSERT_EQ(*r->read(std::span<char>(buf, sizeof buf)), 30u);
  // The file is cut to 40 after 30 bytes were read: the remaining 10 come through, then
  // unexpected_eof is returned because the opening size promised 100.
  std::filesystem::resize_file(p, 40);
  std::optional<IoError> error;
  EXPECT_EQ(read_all(*r, &error), std::string(10, 'a'));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind, IoErrorKind::unexpected_eof);
}

TEST(FileReader, FileRemovedWhileReadIsReadWhole) {
  test::TempDir dir;
  const auto p = dir.write("gone.txt", "still here\n");
  auto r = open_regular_file(p);
  ASSERT_TRUE(r.ok());
  // Removing the path leaves the open file readable to its end with no error.
  std::filesystem::remove(p);
  std::optional<IoError> error;
  EXPECT_EQ(read_all(*r, &error), "still here\n");
  EXPECT_FALSE(error);
}

TEST(FileReader, GrowingFileIsReadOnPastItsOpeningSize) {
  test::TempDir dir;
  const auto p = dir.write("grow.jsonl", "{}\n");
  auto r = open_regular_file(p);
  ASSERT_TRUE(r.ok());
  dir.write("grow.jsonl", "{}\n{}\n");  // same inode, rewritten longer
  // All six bytes come back, beyond the three present at opening, so a grown file is not cut at
  // its opening size.
  EXPECT_EQ(read_all(*r), "{}\n{}\n");
}

}  // namespace
}  // namespace qvn
