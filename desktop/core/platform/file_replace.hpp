// Replacing a file's whole content so that a failure never damages what was there before.
#pragma once

#include <filesystem>
#include <functional>
#include <ostream>
#include <string_view>

#include "qvn/result.hpp"

namespace qvn::app {

// Writes `bytes` to a private temporary file beside `path`, flushes it to storage and renames
// it over `path`. A regular file already at `path` (links followed) keeps its permission bits
// and is replaced whole or not at all; a new file gets mode 0600. Anything else at `path` (a
// folder, a FIFO, a device) is refused without being opened, so the call never blocks on it.
// Fails with a text that names the step and the file or folder ("cannot create a file in
// {folder}: ", "cannot write {path}: ", "cannot replace {path}: ") and the system's error text;
// the temporary file is removed on every failure.
Result<Ok> replace_file(const std::filesystem::path& path, std::string_view bytes);

// As replace_file, with the content written by `write` as a stream into the temporary file, so
// that a large document is never held whole in memory. A failure of `write` (its error is
// returned as it is) or of the stream leaves the file at `path` untouched.
Result<Ok> replace_file_with(const std::filesystem::path& path,
                             const std::function<Result<Ok>(std::ostream&)>& write);

}  // namespace qvn::app
