// The text of a SQLite database file taken from its raw bytes, without any database library:
// the runs of readable bytes, joined with line feeds. Internal to the core library.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "read/byte_reader.hpp"
#include "qvn/scan_types.hpp"

namespace qvn {

// The bytes read from the file at a time: 1 MiB.
inline constexpr std::size_t kSqliteBlockBytes = 1 << 20;
// The shortest run that is kept, in bytes.
inline constexpr std::size_t kSqliteMinRunBytes = 8;

// One pair per kept run: (offset of the run in the text, offset of its first byte in the file).
using RunTable = std::span<const std::pair<std::uint64_t, std::uint64_t>>;
using RunSink = std::function<void(std::string_view text, RunTable runs)>;

// Reads `reader` in blocks and gathers the runs of readable bytes (tab, 32 to 126, 128 and
// above) that are at least kSqliteMinRunBytes long, each followed by a line feed. A run that
// is not valid UTF-8 is split at its ill-formed bytes and each valid part of the minimum length
// is kept on its own. A run longer than `limits.chunk_bytes` is ended there (on a character
// boundary) and goes on as a new run, so memory stays bounded. Whenever the text has reached
// `limits.chunk_bytes` after a block, and at the end, it is handed to `sink` with its run table
// and emptied. Tests `cancel` before each block and then returns quietly. `bytes` is set to the
// number of bytes read only when the end was reached. Returns the read error that stopped it,
// if any; the text gathered since the last hand-off is then dropped.
std::optional<IoError> read_sqlite_runs(ByteReader& reader, const ScanLimits& limits,
                                        const std::atomic<bool>& cancel, std::uint64_t& bytes,
                                        const RunSink& sink);

}  // namespace qvn
