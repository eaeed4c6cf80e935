// Small Unicode helpers over UTF-8 text: decoding, character counts, the character properties
// the rule engine uses (White_Space, Alphabetic, Numeric, Uppercase, Lowercase) and ASCII-only
// lower-casing. Pure functions; safe from any thread.
//
// Decoding is lenient: a byte that does not start a valid UTF-8 sequence counts as one U+FFFD,
// so malformed input never reads out of bounds.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qvn::unicode {

inline constexpr char32_t kReplacement = U'\uFFFD';

// Decodes the character at `pos` and advances `pos` past it. `pos` must be below text.size().
char32_t decode_next(std::string_view text, std::size_t& pos);

// Number of characters (Unicode scalar values) in the text.
std::size_t count_chars(std::string_view text);

// Byte offset of the character with index `chars` (0-based); text.size() when there are fewer.
std::size_t byte_offset_of_char(std::string_view text, std::size_t chars);

// Byte offset where the last `chars` characters begin; 0 when the text has fewer.
std::size_t byte_offset_of_last_chars(std::string_view text, std::size_t chars);

bool is_white_space(char32_t c);  // White_Space property
bool is_alphabetic(char32_t c);   // Alphabetic property
bool is_numeric(char32_t c);      // general category Nd, Nl or No
bool is_uppercase(char32_t c);    // Uppercase property
bool is_lowercase(char32_t c);    // Lowercase property

// The text without leading and trailing White_Space characters (a view into `text`).
std::string_view trim_white_space(std::string_view text);

// A copy with ASCII A to Z turned into a to z; every other byte unchanged.
std::string ascii_lower(std::string_view text);

inline bool is_ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }
inline bool is_ascii_upper(char32_t c) { return c >= U'A' && c <= U'Z'; }
inline bool is_ascii_lower(char32_t c) { return c >= U'a' && c <= U'z'; }

// Full Unicode lower-casing of UTF-8 text (language-neutral rules; "ẞ" gives "ß", "İ" gives
// "i̇"). Invalid sequences become U+FFFD. Any thread.
std::string lower_case_full(std::string_view text);

}  // namespace qvn::unicode
