// Writing the demo homes to disk: single files, the three writers, the Zstandard frame of the
// archived rollout, and the staged move of both homes into place.

#include <fcntl.h>
#include <unistd.h>
#include <zstd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "demo_internal.hpp"

namespace qvn {
namespace {

namespace fs = std::filesystem;

std::error_code last_error() { return {errno, std::system_category()}; }

Err<DemoWriteError> fail(const fs::path& path, std::error_code error) {
  return Err(DemoWriteError{path, error});
}

// Writes all the bytes to the open file and flushes them to storage.
DemoResult write_all(int fd, const fs::path& path, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(path, last_error());
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  if (::fsync(fd) != 0) return fail(path, last_error());
  return Ok{};
}

DemoResult write_files(const fs::path& root, const std::vector<demo::DemoFile>& files) {
  for (const demo::DemoFile& file : files) {
    if (auto written = write_demo_file(root / file.path, file.bytes); !written) return written;
  }
  return Ok{};
}

// Flushes a folder's entries to storage.
DemoResult sync_dir(const fs::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail(dir, last_error());
  const int rc = ::fsync(fd);
  const std::error_code error = last_error();
  ::close(fd);
  if (rc != 0) return fail(dir, error);
  return Ok{};
}

// Moves a staged folder to `target`. A folder already at `target` is first moved aside into
// `aside` when `replace` is set; otherwise it is kept and the call succeeds.
DemoResult move_into_place(const fs::path& staged, const fs::path& target, const fs::path& aside,
                           bool replace) {
  if (::rename(staged.c_str(), target.c_str()) == 0) return Ok{};
  if (errno != ENOTEMPTY && errno != EEXIST) return fail(target, last_error());
  if (!replace) return Ok{};
  if (::rename(target.c_str(), aside.c_str()) != 0) return fail(target, last_error());
  if (::rename(staged.c_str(), target.c_str()) != 0) return fail(target, last_error());
  return Ok{};
}

// A new private folder in `parent` whose name starts with `stem`.
Result<fs::path, DemoWriteError> make_staging_dir(const fs::path& parent, std::string_view stem) {
  std::string name = (parent / stem).string() + "XXXXXX";
  if (::mkdtemp(name.data()) == nullptr) return fail(parent, last_error());
  return fs::path(name);
}

// Removes a folder and everything in it when the scope ends; a failure is ignored.
struct RemoveOnExit {
  const fs::path& dir;
  ~RemoveOnExit() {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
};

}  // namespace

std::string demo_write_error_text(const DemoWriteError& error) {
  std::string text = "cannot write demo data " + error.path.string() + ": " + error.error.message();
  // The file-system library reports errno values in the generic category.
  if (error.error.category() == std::system_category() ||
      error.error.category() == std::generic_category()) {
    text += " (os error " + std::to_string(error.error.value()) + ")";
  }
  return text;
}

DemoResult write_demo_file(const fs::path& path, std::string_view bytes) {
  if (path.has_parent_path()) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) return fail(path.parent_path(), ec);
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return fail(path, last_error());
  DemoResult written = write_all(fd, path, bytes);
  // On some file systems close(2) reports the failure of the last writes.
  if (::close(fd) != 0 && written) return fail(path, last_error());
  return written;
}

DemoResult write_demo_claude_tree(const fs::path& root) {
  return write_files(root, demo::claude_files());
}

DemoResult write_demo_codex_sessions(const fs::path& root) {
  return write_files(root, demo::codex_session_files());
}

DemoResult write_demo_archived_rollouts(const fs::path& root) {
  const demo::DemoFile plain = demo::codex_archived_rollout_text();
  auto frame = demo::zstd_frame(plain.bytes);
  if (!frame) return fail(root / plain.path, frame.error());
  return write_demo_file(root / plain.path, *frame);
}

DemoResult write_demo_homes(const fs::path& home) {
  std::error_code ec;
  fs::create_directories(home, ec);
  if (ec) return fail(home, ec);
  auto staging = make_staging_dir(home, ".staging-");
  if (!staging) return Err(std::move(staging).error());
  // Whatever happens below, the staging folder (and any home moved aside into it) goes.
  const RemoveOnExit cleanup{*staging};

  const fs::path claude = *staging / kDemoClaudeHome;
  const fs::path codex = *staging / kDemoCodexHome;
  if (auto written = write_demo_claude_tree(claude); !written) return written;
  if (auto written = write_demo_codex_sessions(codex); !written) return written;
  if (auto written = write_demo_archived_rollouts(codex); !written) return written;
  if (auto synced = sync_dir(*staging); !synced) return synced;
  // The Claude Code home marks the demo as complete, so it goes last.
  if (auto placed = move_into_place(codex, home / kDemoCodexHome, *staging / "replaced", true);
      !placed) {
    return placed;
  }
  if (auto placed = move_into_place(claude, home / kDemoClaudeHome, {}, false); !placed) {
    return placed;
  }
  return sync_dir(home);
}

namespace demo {

Result<std::string, std::error_code> zstd_frame(std::string_view text) {
  const auto out_of_memory = [] { return Err(std::make_error_code(std::errc::not_enough_memory)); };
  const std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)> cctx(ZSTD_createCCtx(),
                                                                  &ZSTD_freeCCtx);
  if (!cctx) return out_of_memory();
  // Level 1, the fastest regular level, with a 128 KiB window; the size is left out of the
  // header, so the frame cannot be single-segment.
  for (const auto& [param, value] :
       {std::pair{ZSTD_c_compressionLevel, 1}, std::pair{ZSTD_c_windowLog, 17},
        std::pair{ZSTD_c_checksumFlag, 1}, std::pair{ZSTD_c_contentSizeFlag, 0},
        std::pair{ZSTD_c_dictIDFlag, 0}}) {
    if (ZSTD_isError(ZSTD_CCtx_setParameter(cctx.get(), param, value))) return out_of_memory();
  }
  std::string out(ZSTD_compressBound(text.size()) + ZSTD_CStreamOutSize(), '\0');
  ZSTD_outBuffer output{out.data(), out.size(), 0};
  // The text goes in as a stream whose end is announced separately: with the whole input known
  // at the start, the encoder would shrink the window to the input's size.
  ZSTD_inBuffer input{text.data(), text.size(), 0};
  while (input.pos < input.size) {
    if (ZSTD_isError(ZSTD_compressStream2(cctx.get(), &output, &input, ZSTD_e_continue))) {
      return out_of_memory();
    }
  }
  ZSTD_inBuffer end{nullptr, 0, 0};
  for (;;) {
    const std::size_t left = ZSTD_compressStream2(cctx.get(), &output, &end, ZSTD_e_end);
    if (ZSTD_isError(left)) return out_of_memory();
    if (left == 0) break;
    if (output.pos == output.size) return out_of_memory();
  }
  out.resize(output.pos);
  return out;
}

}  // namespace demo
}  // namespace qvn
