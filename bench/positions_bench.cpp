// Maps many matches on one very long record line back to file positions and prints the time
// per byte for two line lengths: the cost must grow with the line, not with line x matches.
//
//   qvn-bench-positions [MiB]   (default 60)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "read/jsonscan.hpp"
#include "read/position.hpp"

namespace {

using Clock = std::chrono::steady_clock;

struct Line {
  std::string raw;                     // {"content":"..."} with escapes and ill-formed bytes
  std::vector<std::uint64_t> matches;  // decoded offsets of the planted values
};

// A line of about `bytes` bytes holding `count` planted values spread evenly, with escapes
// and ill-formed bytes between them.
Line make_line(std::size_t bytes, std::size_t count) {
  Line line;
  line.raw = R"({"content":")";
  const std::string filler = R"(text \n\"quoted\" \u00e9 caf)"
                             "\xC3\xA9 \xFF\xFE ";
  const std::size_t gap = bytes / count;
  std::string decoded_scratch;
  for (std::size_t k = 0; k < count; ++k) {
    std::string piece;
    while (piece.size() < gap) piece += filler;
    line.raw += piece;
    line.raw += "qvnk_planted_value_";
  }
  line.raw += R"("})";
  return line;
}

double run(std::size_t mib, std::size_t count) {
  Line line = make_line(mib << 20, count);
  qvn::JsonLeafList leaves;
  if (!qvn::parse_json_leaves(line.raw, leaves) || leaves.size() != 1) std::abort();
  const qvn::JsonLeaf leaf = leaves.leaves()[0];
  const std::string_view raw = std::string_view(line.raw).substr(leaf.start, leaf.end - leaf.start);
  std::string scratch;
  const std::string_view value = qvn::unescape_json_string(raw, scratch);
  std::vector<std::uint64_t> starts;
  for (std::size_t at = value.find("qvnk_"); at != std::string_view::npos;
       at = value.find("qvnk_", at + 1)) {
    starts.push_back(at);
  }
  const auto t0 = Clock::now();
  qvn::OffsetMapper offsets(leaf.start, raw);
  qvn::TextPositions record(line.raw, {1, 0, 0});
  qvn::JsonStringPositions positions(offsets, record);
  std::uint64_t check = 0;
  for (std::uint64_t s : starts) {
    check += positions.at(s).column;
    check += positions.at(s + 19).byte_offset;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  std::printf("%4zu MiB, %zu matches: %.3f s, %.2f ns/byte (check %llu)\n", mib, starts.size(),
              seconds, seconds * 1e9 / static_cast<double>(line.raw.size()),
              static_cast<unsigned long long>(check));
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 60;
  const double half = run(mib / 2, 20'000);
  const double full = run(mib, 20'000);
  std::printf("ratio full/half: %.2f (linear: about 2)\n", full / half);
  return 0;
}
