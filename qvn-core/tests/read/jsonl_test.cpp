/*
 * Tests the line readers, the reading of one over-long line in overlapping pieces, and the origins
 * given to the texts of JSON Lines records. Each test builds a MemoryReader and a small
 * BufferedReader so that lines cross refills, then calls the reader under test. read_one_line lets
 * one table of cases check both the copying and the in-place line reader. run_long_line hands
 * read_long_line a first piece, a large-buffer pass and a SeamCollector sink, then drains the
 * reader to count what was left unread. OriginSink records each text's origin and JSON path for
 * the record tests.
 */
#include "read/jsonl.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "read/line_reader.hpp"
#include "read/readers.hpp"
#include "read/text_sink.hpp"
#include "support/memory_reader.hpp"
#include "support/seam_check.hpp"

namespace qvn {
namespace {

using test::Found;
using test::MemoryReader;
using test::SeamCollector;

// One line read by read_line_limited, or by read_line_view (the text it shows, and for a line
// ended too_long the text kept in `line`, which continue_line_limited goes on with).
Result<LineRead, IoError> read_one_line(bool view, BufferedReader& reader, std::string& line,
                                        std::uint64_t limit) {
  // The copying reader already leaves the line in `line`, so its result is returned as is.
  if (!view) return read_line_limited(reader, line, limit);
  std::string_view shown;
  // `shown` is what the in-place reader reports as the line. For too_long, the text must also be
  // kept in `line` so that continue_line_limited can pick it up.
  auto got = read_line_view(reader, line, shown, limit);
  if (got.ok() && *got != LineRead::eof) {
    if (*got == LineRead::too_long) {
      EXPECT_EQ(shown, line);
    }
    // The shown text is copied into `line` before the next read, so both forms are checked against
    // the same expected text.
    line.assign(shown);
  }
  // At eof the in-place reader leaves `line` untouched, so it is cleared here to match the copying
  // form's empty text.
  if (got.ok() && *got == LineRead::eof) line.clear();
  return got;
}

TEST(ReadLineLimited, EndsOfLines) {
  // Each case reads lines with the limit until eof; the source hands out 3 bytes at a time and
  // the buffer holds 4 (lines cross refills and outgrow the buffer) or 16 (lines are moved to
  // the front of the buffer to be read in place).
  const struct {
    const char* name;
    std::string input;
    // A line whose length reaches the limit is too_long, so a terminated line holds at most limit
    // - 1 bytes. With limit 4, "abc\n" is whole, while "abcd\n" gives too_long "abcd" and then an
    // empty terminated line from the leftover line feed.
    std::uint64_t limit;
    // Each expected read is a result paired with the text the line must then hold, and every list
    // ends with eof and an empty text.
    std::vector<std::pair<LineRead, std::string>> reads;
  } cases[] = {
      {"empty", "", 4, {{LineRead::eof, ""}}},
      {"one terminated line", "abc\n", 4, {{LineRead::terminated, "abc"}, {LineRead::eof, ""}}},
      {"unterminated last line",
       "ab\ncd",
       4,
       {{LineRead::terminated, "ab"}, {LineRead::unterminated, "cd"}, {LineRead::eof, ""}}},
      {"blank lines",
       "\n\n",
       4,
       {{LineRead::terminated, ""}, {LineRead::terminated, ""}, {LineRead::eof, ""}}},
      {"one byte below the limit is whole",
       "abc\n",
       4,
       {{LineRead::terminated, "abc"}, {LineRead::eof, ""}}},
      {"exactly the limit is too long",
       "abcd\n",
       4,
       {{LineRead::too_long, "abcd"}, {LineRead::terminated, ""}, {LineRead::eof, ""}}},
      {"long line in pieces",
       "abcdefghij",
       4,
       {{LineRead::too_long, "abcd"},
        {LineRead::too_long, "efgh"},
        {LineRead::unterminated, "ij"},
        {LineRead::eof, ""}}},
      {"carriage return is kept", "a\r\n", 4, {{LineRead::terminated, "a\r"}, {LineRead::eof, ""}}},
      {"lines of every length across refills",
       "ab\ncdefg\n\nhijklmnopqrstu\nv\nwxyz0123456",
       12,
       {{LineRead::terminated, "ab"},
        {LineRead::terminated, "cdefg"},
        {LineRead::terminated, ""},
        {LineRead::too_long, "hijklmnopqrs"},
        {LineRead::terminated, "tu"},
        {LineRead::terminated, "v"},
        {LineRead::unterminated, "wxyz0123456"},
        {LineRead::eof, ""}}},
  };
  // Every case runs four times: copied or in place, with a buffer of 4 or 16 bytes.
  for (const bool view : {false, true}) {
    for (const std::size_t capacity : {std::size_t{4}, std::size_t{16}}) {
      for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (view ? ", in place" : ", copied") + ", buffer " +
                     std::to_string(capacity));
        MemoryReader source(c.input);
        source.step(3);
        BufferedReader reader(source, capacity);
        // Seeding the line with "stale" checks that every read replaces the line's content rather
        // than appending to it.
        std::string line = "stale";
        for (const auto& [want, text] : c.reads) {
          auto got = read_one_line(view, reader, line, c.limit);
          ASSERT_TRUE(got.ok());
          EXPECT_EQ(*got, want);
          EXPECT_EQ(line, text);
        }
      }
    }
  }
}

TEST(ReadLineLimited, SourceErrorIsReturned) {
  for (const bool view : {false, true}) {
    for (const std::size_t capacity : {std::size_t{2}, std::size_t{5}}) {
      SCOPED_TRACE(capacity);
      MemoryReader source("abc\ndef");
      source.step(2);
      // The first line, "abc\n", takes bytes 0 to 3, so it is read whole. The failure at byte 5
      // falls inside "def", and the second read must return that error instead of an unterminated
      // line.
      source.fail_at(5, IoError{IoErrorKind::permission_denied, "denied"});
      BufferedReader reader(source, capacity);
      std::string line;
      ASSERT_EQ(*read_one_line(view, reader, line, 100), LineRead::terminated);
      auto got = read_one_line(view, reader, line, 100);
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.error().kind, IoErrorKind::permission_denied);
    }
  }
}

// Holds the result of one run_long_line call: the tokens and texts sent to the sink, the length
// read_long_line reported or its error, and the bytes still left in the reader afterwards.
struct LongLine {
  SeamCollector collector;
  Result<std::uint64_t, IoError> length = std::uint64_t{0};
  std::size_t unread = 0;
};

// The first `first` bytes of `input` are the piece already read; the rest comes from a reader.
LongLine run_long_line(const std::string& input, std::size_t first, std::uint64_t chunk,
                       std::uint64_t overlap, std::uint64_t line_number = 7,
                       std::uint64_t line_offset = 1000) {
  LongLine r;
  ScanLimits limits;
  limits.chunk_bytes = chunk;
  limits.chunk_overlap_bytes = overlap;
  // The source holds only the bytes after the first piece, as if the caller had already read that
  // piece from it.
  MemoryReader source(input.substr(first));
  BufferedReader reader(source, 3);
  std::atomic<bool> cancel{false};
  std::string first_piece = input.substr(0, first);
  // The pass is acquired before the call, so the check after it shows that read_long_line gives it
  // back.
  LargeBufferGate gate;
  LargeBufferPass pass(gate);
  EXPECT_TRUE(pass.acquire(cancel));
  r.length = read_long_line(reader, first_piece, line_number, line_offset, limits, cancel,
                            r.collector.sink(), &pass);
  // The piece read before is given back, and the right to hold it, whatever came after.
  EXPECT_EQ(first_piece.capacity(), std::string().capacity());
  EXPECT_FALSE(pass.held());
  std::string rest;
  // Draining the reader with a large limit measures how many bytes read_long_line left behind.
  // Only the line after the long one should remain.
  while (true) {
    auto got = read_line_limited(reader, rest, 1 << 20);
    if (!got.ok() || *got == LineRead::eof) break;
    // One is added for each terminated line's line feed, which the returned text does not include.
    r.unread += rest.size() + (*got == LineRead::terminated ? 1 : 0);
  }
  return r;
}

TEST(LongLine, EveryTokenFoundOnceWholeAtItsPosition) {
  const struct {
    std::size_t first;
    std::uint64_t chunk, overlap;
  } configs[] = {{32, 16, 8}, {64, 20, 12}, {17, 40, 16}, {100, 7, 9}};
  for (const auto& cfg : configs) {
    for (std::uint64_t seed = 1; seed <= 15; ++seed) {
      for (const bool invalid : {false, true}) {
        test::Lcg rng{seed * 131 + cfg.chunk};
        // The tokens are kept shorter than the smaller of chunk and overlap. For example, 16/8
        // gives 7 and 7/9 gives 6.
        const std::size_t max_token = std::min<std::uint64_t>(cfg.overlap, cfg.chunk) - 1;
        std::string line = test::generated_run(rng, cfg.first + rng.next(cfg.chunk * 6), 5,
                                               std::max<std::size_t>(max_token, 6), invalid);
        // The ending rotates with the seed: none, "\n", then "\r\n". A line with no ending has no
        // next line after it, so nothing may remain unread.
        const std::string ending = seed % 3 == 0 ? "" : seed % 3 == 1 ? "\n" : "\r\n";
        const std::string next_line = "{\"next\":1}\n";
        const std::string input = line + ending + (ending.empty() ? "" : next_line);
        const LongLine r = run_long_line(input, cfg.first, cfg.chunk, cfg.overlap);
        const std::string label = std::to_string(cfg.chunk) + "/" + std::to_string(cfg.overlap) +
                                  " seed " + std::to_string(seed) + (invalid ? " invalid" : "");
        ASSERT_TRUE(r.length.ok()) << label;
        // The reported length counts the line and its whole ending, both bytes of "\r\n" included,
        // but not the next line.
        EXPECT_EQ(*r.length, line.size() + ending.size()) << label;
        EXPECT_EQ(r.unread, ending.empty() ? 0 : next_line.size()) << label;

        std::vector<Found> got = r.collector.found;
        std::sort(got.begin(), got.end());
        std::vector<Found> want = test::expected_tokens(line);
        for (auto& f : want) {
          f.start += 1000;
          f.end += 1000;
          f.line = 7;
        }
        // With invalid bytes, columns count replacement characters, so only offsets and lines are
        // compared.
        if (invalid) {
          for (auto& f : got) f.column = 0;
          for (auto& f : want) f.column = 0;
        } else {
          EXPECT_FALSE(r.collector.saw_replacement) << label;
        }
        EXPECT_EQ(got, want) << label;
      }
    }
  }
}

TEST(LongLine, TokenAcrossThePieceBoundaryIsFoundOnce) {
  // The token starts 4 bytes before the end of the first piece and ends 6 bytes into the next.
  const std::string line = std::string(28, '.') + "tok_abcdefgh" + std::string(30, '.');
  // The first piece is 32 bytes and the chunk 16 with an overlap of 8, so the token's bytes 28 to
  // 40 straddle the point where the reader takes over.
  const LongLine r = run_long_line(line + "\n", 32, 16, 8, 3, 0);
  ASSERT_EQ(r.collector.found.size(), 1u);
  // Columns start at 1, so the 28 dots before the token give column 29.
  EXPECT_EQ(r.collector.found[0], (Found{28, 40, 3, 29}));
}

TEST(LongLine, CharacterCutByThePieceBoundaryCausesNoDrift) {
  // "€" straddles the end of the first piece; the token after it keeps its column.
  const std::string line =
      std::string(31, 'x') + "\xE2\x82\xAC" + " tok_after " + std::string(20, 'y');
  // A first piece of 32 bytes ends one byte into the three-byte euro sign, which begins at byte
  // 31.
  const LongLine r = run_long_line(line, 32, 16, 4, 1, 0);
  // No piece may contain U+FFFD, which would show the character had been split instead of carried
  // whole into the next piece.
  for (const auto& t : r.collector.texts) EXPECT_EQ(t.find("\xEF\xBF\xBD"), std::string::npos);
  ASSERT_EQ(r.collector.found.size(), 1u);
  // 31 x's, the euro sign's 3 bytes and a space put the token at byte 35.
  EXPECT_EQ(r.collector.found[0].start, 35u);
  EXPECT_EQ(r.collector.found[0].column, 34u);  // 31 x, the euro sign, a space
}

TEST(LongLine, CancelStopsAfterTheFirstPiece) {
  ScanLimits limits;
  limits.chunk_bytes = 4;
  limits.chunk_overlap_bytes = 2;
  MemoryReader source("efghijkl\n");
  BufferedReader reader(source);
  std::atomic<bool> cancel{true};
  SeamCollector collector;
  std::string first = "abcd";
  auto length = read_long_line(reader, first, 1, 0, limits, cancel, collector.sink());
  ASSERT_TRUE(length.ok());
  // Only the first piece's 4 bytes are counted, since cancellation stops the reading before the
  // source is read.
  EXPECT_EQ(*length, 4u);
  EXPECT_EQ(collector.texts, std::vector<std::string>{"abcd"});
}

TEST(LongLine, ReadErrorKeepsThePiecesBefore) {
  ScanLimits limits;
  limits.chunk_bytes = 8;
  limits.chunk_overlap_bytes = 2;
  MemoryReader source(" tok_two tok_three tok_four");
  // The source fails partway through, after the first piece "tok_one." has already filled an
  // 8-byte chunk.
  source.fail_at(16, IoError{IoErrorKind::other, "gone"});
  BufferedReader reader(source, 4);
  std::atomic<bool> cancel{false};
  SeamCollector collector;
  std::string first = "tok_one.";
  auto length = read_long_line(reader, first, 1, 0, limits, cancel, collector.sink());
  ASSERT_FALSE(length.ok());
  EXPECT_EQ(length.error().kind, IoErrorKind::other);
  // Only the first token is checked, since it lies wholly in the piece handed over before the read
  // failed.
  ASSERT_GE(collector.found.size(), 1u);
  EXPECT_EQ(collector.found[0].start, 0u);
}

// Keeps the origin and path of every text it is handed, asking for the origin at once.
class OriginSink final : public TextSink {
 public:
  // The origin is asked for as soon as the piece arrives. The path is left empty when the piece
  // has no JSON place.
  void take(const TextPiece& piece) override {
    texts.push_back({std::string(piece.text), piece.origin.get(),
                     piece.json_path != nullptr ? json_place_path(*piece.json_path) : ""});
  }
  std::string json_path(const JsonPlace& place) override { return json_place_path(place); }

  struct Text {
    std::string text;
    Origin origin;
    std::string path;
  };
  std::vector<Text> texts;
};

// The origin of a text that depends on where it sits in its record is decided for that very
// text: for every value and key of several records, values of JSON held in a string
// included, whatever texts of the same record came before or after.
TEST(JsonlRecords, EveryTextHasTheOriginOfItsOwnPlace) {
  const struct {
    FileKind kind;
    std::string content;
    std::vector<std::pair<std::string, Origin>> want;  // text: origin (other texts unchecked)
  } cases[] = {
      {FileKind::claude_transcript,
       R"({"type":"assistant","message":{"role":"assistant","content":[)"
       R"({"type":"text","text":"plain answer"},)"
       R"({"type":"tool_use","input":{"command":"ls -la /tmp"}},)"
       R"({"type":"thinking","thinking":"deep thoughts"}]}})"
       "\n"
       R"({"type":"user","message":{"role":"user","content":[{"type":"tool_result",)"
       R"("content":"{\"stdout\":\"embedded out\",\"more\":[\"embedded item\"]}"}]},)"
       R"("toolUseResult":{"stdout":"result text"},"trailing":"after the result"})"
       "\n"
       R"({"type":"user","message":{"role":"user","content":"typed prompt"},)"
       R"("attachment":{"note":"attached note"},"extra":"system side"})"
       "\n"
       R"({"type":"summary","summary":"short summary"})"
       "\n",
       {{"plain answer", Origin::assistant_output},
        {"ls -la /tmp", Origin::tool_call},
        {"deep thoughts", Origin::assistant_output},
        {"embedded out", Origin::tool_result},
        {"embedded item", Origin::tool_result},
        {"result text", Origin::tool_result},
        {"toolUseResult", Origin::tool_result},
        {"after the result", Origin::system},
        {"typed prompt", Origin::user_input},
        {"attached note", Origin::user_input},
        {"attachment", Origin::user_input},
        {"system side", Origin::system},
        {"short summary", Origin::assistant_output}}},
      {FileKind::jsonl,
       R"({"type":"response_item","payload":{"type":"message","role":"assistant",)"
       R"("content":"generic reply"}})"
       "\n"
       R"({"sessionId":"s-1","type":"user","message":{"content":"generic prompt"},)"
       R"("toolUseResult":{"stdout":"generic result"}})"
       "\n"
       R"({"display":"shown text"})"
       "\n"
       R"({"other":"unknown text"})"
       "\n",
       {{"generic reply", Origin::assistant_output},
        {"generic prompt", Origin::user_input},
        {"generic result", Origin::tool_result},
        {"shown text", Origin::user_input},
        {"unknown text", Origin::unknown}}},
  };
  for (const auto& c : cases) {
    // Only the kind is set. It selects between the transcript rules and the generic JSON Lines
    // rules.
    PlannedFile file;
    file.kind = c.kind;
    ScanLimits limits;
    OriginSink sink;
    FileReadState state(file, limits, sink);
    MemoryReader source(c.content);
    BufferedReader reader(source);
    std::atomic<bool> cancel{false};
    // An empty result means the records were read without an I/O error.
    EXPECT_FALSE(read_jsonl_records(state, reader, cancel).has_value());
    // Only the first text equal to each expected one is checked. Keys such as "toolUseResult" and
    // "attachment" are expected among the texts too, with the origin of their place.
    for (const auto& want : c.want) {
      const auto it = std::find_if(sink.texts.begin(), sink.texts.end(),
                                   [&](const OriginSink::Text& t) { return t.text == want.first; });
      ASSERT_NE(it, sink.texts.end()) << want.first;
      // The recorded JSON path is printed so that a wrong origin can be traced to its place in the
      // record.
      EXPECT_EQ(it->origin, want.second) << want.first << " at " << it->path;
    }
  }
}

}  // namespace
}  // namespace qvn
