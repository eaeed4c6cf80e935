/*
 * Maps byte offsets of texts cut from a file back to file positions. DecodedText replaces
 * ill-formed UTF-8 with U+FFFD and keeps a sorted list of fixes, so raw_offset can undo a
 * replacement by binary search. decode_json_escape settles what each JSON escape means.
 * walk_raw_json steps through a raw string with the same rules, counting decoded bytes;
 * raw_json_offset drives it once, and OffsetMapper drives it resumably and chains through
 * enclosing mappers. TextPositions counts lines and columns with a forward cursor, and
 * JsonStringPositions feeds it container offsets.
 */
#include "read/position.hpp"

#include <algorithm>
#include <cstring>

namespace qvn {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr std::uint32_t kReplacementBytes = 3;

std::uint32_t utf8_length(char32_t cp) {
  if (cp < 0x80) return 1;
  if (cp < 0x800) return 2;
  if (cp < 0x10000) return 3;
  return 4;
}

std::uint8_t byte_at(std::string_view s, std::size_t i) { return static_cast<std::uint8_t>(s[i]); }

}  // namespace

void DecodedText::clear() {
  text_.clear();
  fixes_.clear();
  raw_size_ = 0;
}

// Copies each run of well-formed input in one append. At an ill-formed unit the inner loop stops,
// the run before it is copied, then the U+FFFD and its Fix are added and the unit's bytes skipped.
// Fixes are pushed in increasing decoded order, which raw_offset's search relies on. Example:
// "ab", an ill-formed unit of one byte, then "cd" gives 7 decoded bytes and Fix {2, 2, 1}.
void DecodedText::append(std::string_view raw) {
  const std::uint64_t raw_base = raw_size_;
  std::size_t i = 0;
  while (i < raw.size()) {
    const std::size_t start = i;
    Utf8Unit bad{};
    while (i < raw.size()) {
      if (byte_at(raw, i) < 0x80) {
        ++i;
        continue;
      }
      const Utf8Unit u = next_utf8_unit(raw, i);
      if (!u.valid) {
        bad = u;
        break;
      }
      i += u.length;
    }
    text_.append(raw.data() + start, i - start);
    if (bad.length != 0) {
      fixes_.push_back({text_.size(), raw_base + i, bad.length});
      text_.append("\xEF\xBF\xBD");
      i += bad.length;
    }
  }
  raw_size_ += raw.size();
}

void DecodedText::drop_prefix(std::size_t decoded_bytes) {
  decoded_bytes = std::min(decoded_bytes, text_.size());
  // The cut must be mapped while fixes_ still hold the fixes inside the dropped prefix.
  const std::uint64_t raw_cut = raw_offset(decoded_bytes);
  text_.erase(0, decoded_bytes);
  // Fixes whose U+FFFD starts before the cut go; the rest are shifted so both their offsets count
  // from the new start.
  auto first_kept = std::lower_bound(fixes_.begin(), fixes_.end(), decoded_bytes,
                                     [](const Fix& f, std::uint64_t d) { return f.decoded < d; });
  fixes_.erase(fixes_.begin(), first_kept);
  for (Fix& f : fixes_) {
    f.decoded -= decoded_bytes;
    f.raw -= raw_cut;
  }
  raw_size_ -= raw_cut;
}

// Between fixes, decoded and raw bytes advance together, so the answer is the last earlier Fix's
// raw end plus the distance past its replacement. With the append example: decoded 5 gives 2 + 1 +
// (5 - 2 - 3) = 3; decoded 3, inside the U+FFFD, gives 2; decoded 1 precedes every Fix and gives
// 1.
std::uint64_t DecodedText::raw_offset(std::uint64_t decoded) const {
  auto after = std::upper_bound(fixes_.begin(), fixes_.end(), decoded,
                                [](std::uint64_t d, const Fix& f) { return d < f.decoded; });
  if (after == fixes_.begin()) return std::min(decoded, raw_size_);
  const Fix& f = *(after - 1);
  if (decoded < f.decoded + kReplacementBytes) return f.raw;
  return std::min(f.raw + f.raw_length + (decoded - f.decoded - kReplacementBytes), raw_size_);
}

// ---------------------------------------------------------------------------------------------
// JSON string escapes

int parse_hex4(std::string_view bytes) {
  if (bytes.size() < 4) return -1;
  int v = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const char c = bytes[i];
    int d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    } else {
      return -1;
    }
    v = v * 16 + d;
  }
  return v;
}

JsonEscape decode_json_escape(std::string_view raw, std::size_t p) {
  if (p + 1 >= raw.size()) return {U'\\', 1};
  switch (raw[p + 1]) {
    case '"':
      return {U'"', 2};
    case '/':
      return {U'/', 2};
    case '\\':
      return {U'\\', 2};
    case 'b':
      return {0x08, 2};
    case 'f':
      return {0x0C, 2};
    case 'n':
      return {0x0A, 2};
    case 'r':
      return {0x0D, 2};
    case 't':
      return {0x09, 2};
    case 'u': {
      const int v = parse_hex4(raw.substr(p + 2));
      if (v < 0) return {kReplacement, 2};
      if (v >= 0xD800 && v <= 0xDBFF) {
        if (p + 12 <= raw.size() && raw[p + 6] == '\\' && raw[p + 7] == 'u') {
          const int w = parse_hex4(raw.substr(p + 8));
          if (w >= 0xDC00 && w <= 0xDFFF) {
            return {static_cast<char32_t>(0x10000 + ((v - 0xD800) << 10) + (w - 0xDC00)), 12};
          }
        }
        return {kReplacement, 6};
      }
      if (v >= 0xDC00 && v <= 0xDFFF) return {kReplacement, 6};
      return {static_cast<char32_t>(v), 6};
    }
    default:
      // No escape meaning: the backslash and the whole character after it (a well-formed
      // character or one ill-formed unit) stand for one replacement character.
      return {kReplacement, 1 + next_utf8_unit(raw, p + 1).length};
  }
}

namespace {

// One resumable walk of a raw JSON string content toward decoded offset `o` (> 0). (p, n) is
// a unit boundary of raw and the decoded bytes before it, with n < o. Bytes of well-formed
// characters count one decoded byte each, an ill-formed unit three (its U+FFFD), an escape
// the UTF-8 length of what it decodes to. Returns the raw offset of `o`; (p, n) stays at the
// last boundary whose decoded count is below `o`.
std::uint64_t walk_raw_json(std::string_view raw, std::uint64_t& p, std::uint64_t& n,
                            std::uint64_t o) {
  const std::uint64_t size = raw.size();
  while (true) {
    std::uint64_t step, d;
    const std::uint8_t b = byte_at(raw, p);
    if (b == '\\') {
      const JsonEscape e = decode_json_escape(raw, p);
      step = e.raw_length;
      d = utf8_length(e.code_point);
    } else if (b < 0x80) {
      step = d = 1;
    } else {
      const Utf8Unit u = next_utf8_unit(raw, p);
      if (u.valid) {
        // Byte by byte: the walk may stop inside the character.
        if (o - n <= u.length) return std::min(p + (o - n), size);
        step = d = u.length;
      } else {
        step = u.length;
        d = kReplacementBytes;
      }
    }
    if (p + step >= size) return size;
    // When this unit brings the count to `o` or beyond, the answer is the unit's raw end, so an
    // offset inside an escape or a U+FFFD maps past it. (p, n) are left unadvanced, which keeps n
    // below `o` for a resumed call.
    if (n + d >= o) return p + step;
    p += step;
    n += d;
  }
}

}  // namespace

std::uint64_t raw_json_offset(std::string_view raw, std::uint64_t o) {
  if (raw.find('\\') == std::string_view::npos && is_valid_utf8(raw)) {
    return std::min<std::uint64_t>(o, raw.size());
  }
  if (o == 0) return 0;
  std::uint64_t p = 0, n = 0;
  return walk_raw_json(raw, p, n, o);
}

OffsetMapper::OffsetMapper(std::uint64_t raw_start, std::string_view raw)
    : raw_start_(raw_start), raw_(raw) {}

OffsetMapper::OffsetMapper(OffsetMapper& enclosing, std::uint64_t raw_start, std::string_view raw)
    : OffsetMapper(raw_start, raw) {
  enclosing_ = &enclosing;
}

std::uint64_t OffsetMapper::local(std::uint64_t decoded) {
  if (identity_ == Identity::unknown) {
    const bool plain = raw_.find('\\') == std::string_view::npos && is_valid_utf8(raw_);
    identity_ = plain ? Identity::yes : Identity::no;
  }
  if (identity_ == Identity::yes) return std::min<std::uint64_t>(decoded, raw_.size());
  if (decoded == 0) return 0;
  // The walk state only moves forward and n_ stays below the last target. A target at or before n_
  // needs a fresh walk, while repeating the last target resumes where it stopped.
  if (n_ >= decoded) p_ = n_ = 0;  // an earlier offset: walk again from the start
  return walk_raw_json(raw_, p_, n_, decoded);
}

std::uint64_t OffsetMapper::map(std::uint64_t decoded) {
  // For a nested string, the local result is an offset in the enclosing decoded value, so the
  // enclosing mapper carries it on up to the outermost text.
  const std::uint64_t r = raw_start_ + local(decoded);
  return enclosing_ != nullptr ? enclosing_->map(r) : r;
}

// ---------------------------------------------------------------------------------------------
// Position mappers

TextPositions::TextPositions(std::string_view text, TextOrigin origin)
    : text_(text), origin_(origin) {}

TextPositions::TextPositions(const DecodedText& decoded, TextOrigin origin)
    : text_(decoded.view()), decoded_(&decoded), origin_(origin) {}

// Counts each ASCII byte and each UTF-8 unit, well-formed or not, as one column, and each line
// feed as a new line. If the target falls inside a unit, the cursor stops at that unit's start, so
// pos_ stays a boundary and the column is that character's. Example: "a\nbé" at offset 4 (inside
// é) gives line first_line + 1, column 2.
FilePosition TextPositions::at(std::uint64_t offset) {
  const std::uint64_t o = std::min<std::uint64_t>(offset, text_.size());
  if (o < pos_) {
    pos_ = line_ = chars_ = 0;
    first_line_ = true;
  }
  while (pos_ < o) {
    const std::uint8_t b = byte_at(text_, pos_);
    if (b < 0x80) {
      ++pos_;
      if (b == '\n') {
        ++line_;
        chars_ = 0;
        first_line_ = false;
      } else {
        ++chars_;
      }
      continue;
    }
    const Utf8Unit u = next_utf8_unit(text_, pos_);
    if (pos_ + u.length > o) break;  // inside a character: its column
    pos_ += u.length;
    ++chars_;
  }
  FilePosition out;
  out.line = origin_.first_line + line_;
  out.column = 1 + chars_ + (first_line_ ? origin_.chars_before : 0);
  out.byte_offset = origin_.file_offset + (decoded_ != nullptr ? decoded_->raw_offset(o) : o);
  return out;
}

FilePosition JsonStringPositions::at(std::uint64_t offset) {
  return container_.at(value_.map(offset + chunk_offset_));
}

// Takes the last run whose text offset is at or before `offset`. Example: runs {(0, 100), (6,
// 250)} map offset 8 to 8 - 6 + 250 = 252.
FilePosition SegmentPositions::at(std::uint64_t offset) {
  auto after =
      std::upper_bound(runs_.begin(), runs_.end(), offset,
                       [](std::uint64_t o, const std::pair<std::uint64_t, std::uint64_t>& r) {
                         return o < r.first;
                       });
  FilePosition out;
  out.byte_offset =
      after == runs_.begin() ? offset : offset - (after - 1)->first + (after - 1)->second;
  return out;
}

}  // namespace qvn
