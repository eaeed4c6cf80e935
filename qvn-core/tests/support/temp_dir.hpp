// A private temporary folder for one test, removed with everything in it when the object goes.
// Helpers build fixture trees inside it; each creates missing parent folders and marks the test
// failed (ADD_FAILURE) when the system refuses.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace qvn::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The folder itself: absolute and free of links, so paths built from it compare equal to
  // their canonical forms.
  const std::filesystem::path& path() const { return root_; }
  // path() joined with a relative path.
  std::filesystem::path operator/(const std::filesystem::path& rel) const { return root_ / rel; }

  // Writes a file with the given bytes (replacing it) and returns its full path.
  std::filesystem::path write(const std::filesystem::path& rel, std::string_view bytes = {}) const;
  // Creates a folder and its parents; returns its full path.
  std::filesystem::path mkdir(const std::filesystem::path& rel) const;
  // Creates a symbolic link at `rel` whose target is `target` (written as given).
  std::filesystem::path symlink(const std::filesystem::path& target,
                                const std::filesystem::path& rel) const;
  // Creates a named pipe; returns its full path.
  std::filesystem::path fifo(const std::filesystem::path& rel) const;
  // Sets the modification time of a path (not following a link).
  void set_mtime(const std::filesystem::path& rel, std::int64_t unix_seconds,
                 std::int64_t nanoseconds = 0) const;

 private:
  std::filesystem::path root_;
};

}  // namespace qvn::test
