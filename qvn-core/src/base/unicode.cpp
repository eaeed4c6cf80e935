/*
 * Implements the lenient UTF-8 helpers. decode_next drives counting, offsets and trimming, and
 * every call advances at least one byte, so the loops built on it always end. Character properties
 * are answered for ASCII by comparison and otherwise through ICU property and category queries.
 * Full lower-casing is done by ICU with its root locale.
 */
#include "base/unicode.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace qvn::unicode {

char32_t decode_next(std::string_view text, std::size_t& pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char b0 = byte(pos);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  std::size_t len = 0;
  char32_t c = 0;
  char32_t min = 0;
  // Lead bytes C2 to DF start two-byte sequences, E0 to EF three-byte and F0 to F4 four-byte. C0,
  // C1, F5 to FF and stray continuation bytes fall to the replacement branch.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    c = b0 & 0x1F;
    min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    c = b0 & 0x0F;
    min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    c = b0 & 0x07;
    min = 0x10000;
  } else {
    ++pos;
    return kReplacement;
  }
  // When the sequence runs past the end, only the lead byte is consumed, and the bytes after it
  // are decoded on their own.
  if (pos + len > text.size()) {
    ++pos;
    return kReplacement;
  }
  for (std::size_t i = 1; i < len; ++i) {
    const unsigned char b = byte(pos + i);
    // Only the lead byte is consumed, so a broken sequence gives one U+FFFD per byte. For example,
    // E2 82 41 decodes as U+FFFD, U+FFFD, 'A'.
    if ((b & 0xC0) != 0x80) {
      ++pos;
      return kReplacement;
    }
    c = (c << 6) | (b & 0x3F);
  }
  // This rejects overlong forms (E0 80 80 decodes to 0, below the minimum 0x800), values above
  // U+10FFFF and surrogates.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++pos;
    return kReplacement;
  }
  pos += len;
  return c;
}

std::size_t count_chars(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t pos = 0; pos < text.size(); ++n) {
    decode_next(text, pos);
  }
  return n;
}

std::size_t byte_offset_of_char(std::string_view text, std::size_t chars) {
  std::size_t pos = 0;
  // Stopping at the end of the text makes a count past the last character return text.size().
  for (std::size_t i = 0; i < chars && pos < text.size(); ++i) {
    decode_next(text, pos);
  }
  return pos;
}

std::size_t byte_offset_of_last_chars(std::string_view text, std::size_t chars) {
  const std::size_t total = count_chars(text);
  // For example, in "héllo" (6 bytes, 5 characters) the last 2 characters start at character 3,
  // which is byte 4.
  return chars >= total ? 0 : byte_offset_of_char(text, total - chars);
}

bool is_white_space(char32_t c) {
  if (c < 0x80) {
    // The ASCII white space is space, plus tab, line feed, vertical tab, form feed and carriage
    // return (0x09 to 0x0D).
    return c == U' ' || (c >= 0x09 && c <= 0x0D);
  }
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE) != 0;
}

bool is_alphabetic(char32_t c) {
  if (c < 0x80) {
    return is_ascii_upper(c) || is_ascii_lower(c);
  }
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) != 0;
}

bool is_numeric(char32_t c) {
  if (c < 0x80) {
    return is_ascii_digit(c);
  }
  const auto type = u_charType(static_cast<UChar32>(c));
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool is_uppercase(char32_t c) {
  if (c < 0x80) {
    return is_ascii_upper(c);
  }
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE) != 0;
}

bool is_lowercase(char32_t c) {
  if (c < 0x80) {
    return is_ascii_lower(c);
  }
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_LOWERCASE) != 0;
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    if (!is_white_space(decode_next(text, next))) {
      break;
    }
    begin = next;
  }
  // Walk forward once more to find the end of the last non-space character: UTF-8 cannot be
  // decoded backwards reliably when it is malformed.
  std::size_t end = begin;
  for (std::size_t pos = begin; pos < text.size();) {
    const char32_t c = decode_next(text, pos);
    if (!is_white_space(c)) {
      // end is set to the byte after the last non-space character. Text that is all white space
      // leaves begin at text.size() and end equal to it, so the view is empty.
      end = pos;
    }
  }
  return text.substr(begin, end - begin);
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& ch : out) {
    // Bytes of multi-byte UTF-8 characters are all 0x80 or above, so only ASCII letters can
    // change.
    if (ch >= 'A' && ch <= 'Z') {
      ch = static_cast<char>(ch - 'A' + 'a');
    }
  }
  return out;
}

std::string lower_case_full(std::string_view text) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  // The root locale keeps the result independent of the process's default locale, so
  // language-specific rules such as Turkish dotted i are not used.
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

}  // namespace qvn::unicode
