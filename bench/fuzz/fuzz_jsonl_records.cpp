// A differential fuzzer of the count of valid JSON Lines records that a redacted copy reports:
// the streaming validator's verdict on each line must equal that of the JSON library the
// program reads its own JSON texts with (nlohmann::json::accept), counted over a file the input
// is written to. The input goes after a prefix line whose length its first two bytes choose,
// so that the validator's 8 KiB reads end at every place of the fuzzed lines.
//
// Two differences are the library's, and the target judges those lines by the grammar of
// RFC 8259 instead: the library refuses a number that overflows a double ("number overflow")
// where the grammar puts no bound on a number, so such numbers outside strings are replaced by
// 0 before the library judges the line; and it takes a NUL byte outside a string for the end
// of its input (accepting "1\0x"), where the grammar allows no NUL anywhere, so a line holding
// one counts as invalid. Both read
// nesting without recursion and neither judges duplicate keys, so depth and keys need no rule.
// Blank lines (space, tab, CR and form feed only) count in neither total.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "qvn/redact.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr std::size_t kReadBytes = 8 * 1024;  // the validator's read size

// A private folder for the file, removed when the process ends. Kept in a plain array: the
// removal runs among the exit handlers, after any static object made here is gone.
char folder[] = "/tmp/qvn-fuzz-jsonl-XXXXXX";

const fs::path& file_path() {
  static const fs::path path = [] {
    if (::mkdtemp(folder) == nullptr) std::abort();
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(folder, ec);
    });
    return fs::path(folder) / "records.jsonl";
  }();
  return path;
}

bool blank(std::string_view line) {
  return line.find_first_not_of(" \t\r\f") == std::string_view::npos;
}

// Whether `token` is one JSON number (RFC 8259) whose value lies past the range of a double.
bool overflowing_number(const std::string& token) {
  static const std::regex kNumber(R"(-?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?)");
  if (!std::regex_match(token, kNumber)) return false;
  return std::isinf(std::strtod(token.c_str(), nullptr));
}

// The line with every overflowing number outside the strings replaced by 0, which the grammar
// allows wherever it allows that number.
std::string tamed(std::string_view line) {
  std::string out;
  bool in_string = false;
  bool escaped = false;
  for (std::size_t i = 0; i < line.size();) {
    const char c = line[i];
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      out += c;
      ++i;
      continue;
    }
    if (c == '"') in_string = true;
    const std::size_t end = line.find_first_not_of("+-.0123456789eE", i);
    const std::size_t run = (end == std::string_view::npos ? line.size() : end) - i;
    if (run == 0) {
      out += c;
      ++i;
      continue;
    }
    const std::string token(line.substr(i, run));
    out += overflowing_number(token) ? "0" : token;
    i += run;
  }
  return out;
}

bool library_accepts(std::string_view line) {
  // The library ends its input at a NUL byte outside a string; JSON has no place for one.
  if (line.find('\0') != std::string_view::npos) return false;
  return json::accept(tamed(line));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t prefix = 0;
  if (input.size() >= 2) {
    prefix = (static_cast<unsigned char>(input[0]) << 8 | static_cast<unsigned char>(input[1])) %
             kReadBytes;
    input.remove_prefix(2);
  }
  // A valid record of `prefix` bytes with its line end: "{}", spaces, "\n".
  std::string text;
  std::uint64_t want_valid = 0;
  std::uint64_t want_total = 0;
  if (prefix >= 3) {
    text = "{}" + std::string(prefix - 3, ' ') + "\n";
    want_valid = want_total = 1;
  }
  text.append(input);

  std::string_view rest = input;
  for (;;) {
    const std::size_t lf = rest.find('\n');
    const std::string_view line = rest.substr(0, lf);
    if (!blank(line)) {
      ++want_total;
      if (library_accepts(line)) ++want_valid;
    }
    if (lf == std::string_view::npos) break;
    rest.remove_prefix(lf + 1);
  }

  {
    std::ofstream out(file_path(), std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!out) std::abort();
  }
  const auto counted = qvn::count_valid_jsonl_records(file_path());
  if (!counted.ok()) std::abort();
  if (counted->second != want_total || counted->first != want_valid) {
    std::fprintf(stderr, "valid %llu of %llu counted, %llu of %llu by the library\n",
                 static_cast<unsigned long long>(counted->first),
                 static_cast<unsigned long long>(counted->second),
                 static_cast<unsigned long long>(want_valid),
                 static_cast<unsigned long long>(want_total));
    std::abort();
  }
  return 0;
}
