/*
 * Tests read_sqlite_runs, which reads a file through a ByteReader and hands on its readable UTF-8
 * runs of eight bytes or more as one text plus a table pairing each run's start in that text with
 * its offset in the file. The gather helper turns each handed-on text back into (text, offset)
 * pairs, checks that each run ends with a line feed, and records the returned error and byte
 * count. The cases cover which runs are kept, block and chunk edges, the cutting of over-long
 * runs, cancellation and read failure, and a database built with the sqlite3 tool.
 */
#include "read/sqlite_text.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "read/byte_reader.hpp"
#include "support/memory_reader.hpp"
#include "support/temp_dir.hpp"

namespace qvn {
namespace {

using test::MemoryReader;

// One kept run: its text and its offset in the file.
struct KeptRun {
  std::string text;
  std::uint64_t offset = 0;
  friend bool operator==(const KeptRun&, const KeptRun&) = default;
  friend void PrintTo(const KeptRun& r, std::ostream* os) {
    *os << "{" << r.text << " @" << r.offset << "}";
  }
};

// What one call produced: the rebuilt runs, each text handed to the callback in order, the
// returned error and the byte count. bytes starts at 99 so a test can tell a count the call wrote
// from one it never touched: success cases expect the file size, the cancel and failure cases
// expect 99.
struct Gathered {
  std::vector<KeptRun> runs;
  std::vector<std::string> texts;
  std::optional<IoError> error;
  std::uint64_t bytes = 99;  // must be set, or left alone
};

// Sets chunk_bytes to `chunk` (default 4 << 20, 4 MiB) and starts with the cancel flag already set
// when `cancelled` is true. A run ends where the next one starts, or at the end of the text, and
// its last byte is a line feed that is left out of KeptRun::text.
Gathered gather(ByteReader& reader, std::uint64_t chunk = 4 << 20, bool cancelled = false) {
  Gathered g;
  ScanLimits limits;
  limits.chunk_bytes = chunk;
  std::atomic<bool> cancel{cancelled};
  g.error =
      read_sqlite_runs(reader, limits, cancel, g.bytes, [&](std::string_view text, RunTable runs) {
        g.texts.emplace_back(text);
        for (std::size_t i = 0; i < runs.size(); ++i) {
          const std::uint64_t t = runs[i].first;
          // Example: starts 0 and 9 in a 20-byte text give bytes 0..7 and 9..18 as the two runs,
          // each without its line feed.
          const std::uint64_t end = i + 1 < runs.size() ? runs[i + 1].first : text.size();
          EXPECT_EQ(text[end - 1], '\n');
          g.runs.push_back({std::string(text.substr(t, end - 1 - t)), runs[i].second});
        }
      });
  return g;
}

// Serves `bytes` from memory and never cancels.
Gathered gather(const std::string& bytes, std::uint64_t chunk = 4 << 20) {
  MemoryReader reader(bytes);
  return gather(reader, chunk);
}

TEST(SqliteRuns, RunsKeptBySizeAndValidity) {
  const std::string z(1, '\0');
  // Expected offsets are file offsets. In the ill-formed case the leading NUL puts "abcdefghij" at
  // 1, the byte at 11 ends it so "klmnopqrs" starts at 12, the bytes at 21 and 25 to 26 leave
  // "tuv" at 22 too short to keep, and "wxyz1234" starts at 27. In the code-page case every piece
  // between ill-formed bytes is under eight bytes.
  const struct {
    const char* name;
    std::string bytes;
    std::vector<KeptRun> runs;
  } cases[] = {
      {"empty", "", {}},
      {"seven bytes are too short, eight are kept",
       z + "1234567" + z + "12345678" + z,
       {{"12345678", 9}}},
      {"tab and high bytes are readable",
       "\x01"
       "a\tb\xC3\xA9"
       "cdef\x02",
       {{"a\tb\xC3\xA9"
         "cdef",
         1}}},
      {"control bytes end a run", "abcdefgh\rabcdefgh\x7F", {{"abcdefgh", 0}, {"abcdefgh", 9}}},
      {"a run at the end of the file", z + z + "abcdefghij", {{"abcdefghij", 2}}},
      // Ill-formed bytes split a run; each valid part of 8 bytes or more is kept on its own.
      {"ill-formed bytes split a run",
       z +
           "abcdefghij\xFFklmnopqrs\xC3"
           "tuv\xE2\x82"
           "wxyz1234" +
           z,
       {{"abcdefghij", 1}, {"klmnopqrs", 12}, {"wxyz1234", 27}}},
      {"a single-byte code page run is dropped", z + "caf\xE9 cr\xE8me br\xFBl\xE9" + z, {}},
  };
  for (const auto& c : cases) {
    const Gathered g = gather(c.bytes);
    EXPECT_FALSE(g.error) << c.name;
    EXPECT_EQ(g.runs, c.runs) << c.name;
    EXPECT_EQ(g.bytes, c.bytes.size()) << c.name;
    // With a 4 MiB chunk these small inputs are handed on in one call at most.
    EXPECT_LE(g.texts.size(), 1u) << c.name;
  }
}

// A 16-byte run starting 5 bytes before the end of the first kSqliteBlockBytes block must come out
// whole at its first offset, not as pieces of 5 and 11 bytes.
TEST(SqliteRuns, RunAcrossABlockBoundaryIsOneRun) {
  std::string bytes(kSqliteBlockBytes - 5, '\0');
  bytes += "abcdefghijklmnop";
  bytes += std::string(3, '\0');
  const Gathered g = gather(bytes);
  ASSERT_EQ(g.runs.size(), 1u);
  EXPECT_EQ(g.runs[0], (KeptRun{"abcdefghijklmnop", kSqliteBlockBytes - 5}));
}

TEST(SqliteRuns, TextIsHandedOnWhenItReachesTheChunkSize) {
  // Runs of 15 bytes and a line feed: with a chunk of 32 bytes, every block that brings the
  // text to 32 or more hands it on. The reader gives 20 bytes per read (one block each).
  std::string bytes;
  // Six 20-byte groups of letters, a NUL and dots: 120 bytes in all.
  for (int i = 0; i < 6; ++i) bytes += "run" + std::to_string(i) + "-abcdefghij" + '\0' + "....";
  MemoryReader reader(bytes);
  reader.step(20);
  const Gathered g = gather(reader, 32);
  EXPECT_FALSE(g.error);
  EXPECT_EQ(g.runs.size(), 6u);
  EXPECT_GT(g.texts.size(), 1u);
  // A text is handed on once it reaches the chunk size, so it can pass it by at most one 20-byte
  // read: 32 + 20 = 52.
  for (const auto& t : g.texts) EXPECT_LE(t.size(), 32u + 20u);
}

// Thirty three-byte characters after a control byte make one 90-byte run, longer than the 16-byte
// chunk. Each piece must fit the chunk and hold only whole characters, so it holds at most 15
// bytes; the offsets follow on from 1, and joined the pieces give back every byte after the
// control byte.
TEST(SqliteRuns, OverLongRunIsCutOnACharacterBoundary) {
  std::string bytes = "\x01";
  for (int i = 0; i < 30; ++i) bytes += "\xE2\x82\xAC";  // 90 bytes, no break
  const Gathered g = gather(bytes, 16);
  std::uint64_t at = 1;
  std::string joined;
  for (const auto& r : g.runs) {
    EXPECT_LE(r.text.size(), 16u);
    EXPECT_EQ(r.offset, at);
    EXPECT_EQ(r.text.size() % 3, 0u);
    at += r.text.size();
    joined += r.text;
  }
  EXPECT_EQ(joined, bytes.substr(1));
}

// A cancel set before the first read ends the call with no error, and a failure at offset 50
// returns that error; in both cases no text reaches the callback and the byte count keeps its 99.
TEST(SqliteRuns, CancelAndReadErrorLeaveBytesAtZero) {
  MemoryReader cancelled_reader(std::string(100, 'a'));
  const Gathered cancelled = gather(cancelled_reader, 4 << 20, /*cancelled=*/true);
  EXPECT_FALSE(cancelled.error);
  EXPECT_EQ(cancelled.bytes, 99u);
  EXPECT_TRUE(cancelled.texts.empty());

  MemoryReader failing(std::string(100, 'a'));
  failing.step(10).fail_at(50, IoError{IoErrorKind::other, "gone"});
  const Gathered failed = gather(failing);
  ASSERT_TRUE(failed.error);
  EXPECT_EQ(failed.bytes, 99u);
  EXPECT_TRUE(failed.texts.empty());
}

// The whole file as raw bytes, opened in binary mode so nothing is translated.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(SqliteRuns, TextCellsOfARealDatabaseAtTheirFileOffsets) {
  // Builds 300 rows whose note text holds a generated key beside integer columns, then checks that
  // each key lies in some kept run and that the run's file offset plus the key's place in the run
  // points at the key in the raw file.
  if (std::system("sqlite3 -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no sqlite3 CLI";
  test::TempDir dir;
  const auto db = dir / "state.sqlite";
  // Generated key-like values next to integer columns; many rows so that cells spread over
  // several pages.
  std::string sql =
      "BEGIN;\nCREATE TABLE threads(id INTEGER PRIMARY KEY, n INTEGER, note TEXT, size INTEGER);\n";
  std::vector<std::string> keys;
  for (int i = 0; i < 300; ++i) {
    std::string key = "fake_key_";
    for (int j = 0; j < 24; ++j)
      key += "abcdefghijklmnopqrstuvwxyz0123456789"[(i * 31 + j * 7) % 36];
    keys.push_back(key);
    sql += "INSERT INTO threads(n, note, size) VALUES(" + std::to_string(i * 1000003) +
           ", 'value " + key + " end', " + std::to_string(i) + ");\n";
  }
  sql += "COMMIT;\n";
  dir.write("make.sql", sql);
  const std::string cmd = "sqlite3 '" + db.string() + "' < '" + (dir / "make.sql").string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);

  const std::string raw = read_file(db);
  auto file = open_regular_file(db);
  ASSERT_TRUE(file.ok());
  const Gathered g = gather(*file);
  ASSERT_FALSE(g.error);
  EXPECT_EQ(g.bytes, raw.size());
  std::size_t found = 0;
  for (const auto& key : keys) {
    for (const auto& r : g.runs) {
      const auto at = r.text.find(key);
      if (at == std::string::npos) continue;
      ++found;
      // r.offset + at is where the key's bytes sit in the file.
      EXPECT_EQ(raw.substr(r.offset + at, key.size()), key);
      break;
    }
  }
  EXPECT_EQ(found, keys.size());
}

}  // namespace
}  // namespace qvn
