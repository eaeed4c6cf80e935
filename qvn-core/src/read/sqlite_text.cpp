/*
 * Gathers runs of readable bytes from a database file into text pieces, each with a table mapping
 * piece offsets to file offsets. read_sqlite_runs splits the byte stream into runs. RunText keeps
 * the long, well-formed parts of each run, one per line, and flushes the gathered text once it
 * reaches chunk size. read_sqlite_file positions each piece through SegmentPositions, so its
 * positions carry no line or column.
 */
#include "read/sqlite_text.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "read/position.hpp"
#include "read/readers.hpp"

namespace qvn {
namespace {

// Line feeds and other control bytes end a run. Every byte from 128 up is kept, leaving UTF-8
// validity to add_run.
bool readable(unsigned char c) { return c == '\t' || (c >= 32 && c <= 126) || c >= 128; }

// The text being gathered and its run table.
class RunText {
 public:
  // Keeps the valid parts of one run of readable bytes starting at `file_offset`.
  void add_run(std::string_view run, std::uint64_t file_offset) {
    if (run.size() < kSqliteMinRunBytes) return;
    if (is_valid_utf8(run)) {
      keep(run, file_offset);
      return;
    }
    // An ill-formed run is split at each ill-formed unit. Each part keeps its own file offset, so
    // the run table still maps exactly.
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < run.size()) {
      const Utf8Unit unit = next_utf8_unit(run, i);
      if (unit.valid) {
        i += unit.length;
        continue;
      }
      keep_if_long(run.substr(start, i - start), file_offset + start);
      i += unit.length;
      start = i;
    }
    keep_if_long(run.substr(start), file_offset + start);
  }

  bool empty() const { return text_.empty(); }
  std::size_t size() const { return text_.size(); }

  void flush(const RunSink& sink) {
    if (!text_.empty()) sink(text_, runs_);
    clear();
  }
  void clear() {
    text_.clear();
    runs_.clear();
  }

 private:
  void keep_if_long(std::string_view part, std::uint64_t file_offset) {
    if (part.size() >= kSqliteMinRunBytes) keep(part, file_offset);
  }
  // The line feed after each part keeps parts apart in the text; the table entry maps the part's
  // first byte.
  void keep(std::string_view part, std::uint64_t file_offset) {
    runs_.emplace_back(text_.size(), file_offset);
    text_.append(part);
    text_.push_back('\n');
  }

  std::string text_;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> runs_;
};

}  // namespace

std::optional<IoError> read_sqlite_runs(ByteReader& reader, const ScanLimits& limits,
                                        const std::atomic<bool>& cancel, std::uint64_t& bytes,
                                        const RunSink& sink) {
  const std::uint64_t chunk_bytes = std::max<std::uint64_t>(limits.chunk_bytes, kSqliteMinRunBytes);
  std::vector<char> block(kSqliteBlockBytes);
  RunText text;
  std::string run;
  std::uint64_t run_start = 0;
  std::uint64_t total = 0;

  for (;;) {
    // Cancelling returns without flushing the gathered text or setting `bytes`.
    if (cancel.load(std::memory_order_relaxed)) return std::nullopt;
    auto got = reader.read(std::span<char>(block.data(), block.size()));
    if (!got) return std::move(got).error();
    const std::size_t n = *got;
    if (n == 0) break;
    for (std::size_t i = 0; i < n; ++i) {
      const auto c = static_cast<unsigned char>(block[i]);
      if (!readable(c)) {
        text.add_run(run, run_start);
        run.clear();
        continue;
      }
      // The file offset of a run's first byte is the bytes of earlier blocks plus the index in
      // this block.
      if (run.empty()) run_start = total + i;
      run.push_back(static_cast<char>(c));
      if (run.size() >= chunk_bytes) {
        // Bound the memory of one run: end it on a character boundary and go on anew.
        const std::size_t cut = run.size() - incomplete_utf8_tail(run);
        if (cut > 0) {
          text.add_run(std::string_view(run).substr(0, cut), run_start);
          run.erase(0, cut);
          run_start += cut;
        }
      }
    }
    total += n;
    // Only completed parts are in `text`, so a flush never splits one. The check runs once per
    // block, so a piece can pass chunk_bytes.
    if (text.size() >= chunk_bytes) text.flush(sink);
  }
  text.add_run(run, run_start);
  text.flush(sink);
  bytes = total;
  return std::nullopt;
}

std::optional<IoError> read_sqlite_file(FileReadState& state, BufferedReader& reader,
                                        const std::atomic<bool>& cancel) {
  return read_sqlite_runs(reader, state.limits, cancel, state.bytes,
                          [&](std::string_view text, RunTable runs) {
                            SegmentPositions positions(runs);
                            state.sink.take(TextPiece{text, positions});
                          });
}

}  // namespace qvn
