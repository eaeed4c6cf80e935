/*
 * Checks matched values in two stages: structural validators that a rule can name, and filters
 * that reject placeholders, references and code-like text. run_validator dispatches a
 * ValidatorKind to one check_* function. validator_raises_confidence separates the checksum and
 * decoding checks from the character-mix checks. The JWT and Basic-auth checks share one base64
 * decoder, which insists on zero unused trailing bits. value_filter_rejects and
 * token_filter_rejects both start from looks_like_placeholder, whose tables and shape tests are
 * kept in the anonymous namespace.
 */
#include "detect/validate.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/json_read.hpp"
#include "base/unicode.hpp"

namespace qvn {
namespace {

using unicode::decode_next;
using unicode::is_ascii_digit;

// ---------------------------------------------------------------------------------------------
// Base64.

enum class Alphabet { standard, url_safe };

// Maps one character to its 6-bit value, 0 to 63, or to -1 when it is outside the chosen alphabet.
// Only the two characters for 62 and 63 differ between the standard and URL-safe alphabets.
int base64_digit(char ch, Alphabet alphabet) {
  if (ch >= 'A' && ch <= 'Z') return ch - 'A';
  if (ch >= 'a' && ch <= 'z') return ch - 'a' + 26;
  if (ch >= '0' && ch <= '9') return ch - '0' + 52;
  if (alphabet == Alphabet::standard) {
    if (ch == '+') return 62;
    if (ch == '/') return 63;
  } else {
    if (ch == '-') return 62;
    if (ch == '_') return 63;
  }
  return -1;
}

// Decodes unpadded base64 text. Fails on a character outside the alphabet, a length that
// leaves a single character in the last group, or set bits that the last group does not use.
bool decode_base64_unpadded(std::string_view text, Alphabet alphabet, std::string& out) {
  // A group of four characters carries 24 bits, so a remainder of one character gives only 6 bits,
  // which cannot make a whole byte.
  if (text.size() % 4 == 1) {
    return false;
  }
  out.clear();
  out.reserve(text.size() / 4 * 3 + 2);
  // acc holds the bits not yet emitted. After each emitted byte it keeps fewer than 8 of them, so
  // the shift by 6 never overflows 32 bits.
  std::uint32_t acc = 0;
  int bits = 0;
  for (char ch : text) {
    const int d = base64_digit(ch, alphabet);
    if (d < 0) {
      return false;
    }
    acc = (acc << 6) | static_cast<std::uint32_t>(d);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      // Example: "QQ" gives Q=16, then acc=16<<6|16=1040 and bits=12. That emits 1040>>4=65 ('A'),
      // and acc&15 leaves 0, so the decode passes. "QR" leaves acc=1 and fails.
      out.push_back(static_cast<char>((acc >> bits) & 0xFF));
      acc &= (1u << bits) - 1;
    }
  }
  return acc == 0;  // unused trailing bits must be zero
}

// Decodes standard base64 with canonical padding: a multiple of four characters, '=' only as
// the one or two characters the last group needs.
bool decode_base64_padded(std::string_view text, std::string& out) {
  // Padded text always comes in whole four-character groups. The '=' signs are counted separately
  // below.
  if (text.size() % 4 != 0) {
    return false;
  }
  std::size_t pad = 0;
  // At most two '=' are stripped. A third '=' stays in the body, and base64_digit then rejects it.
  while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') {
    ++pad;
  }
  const std::string_view body = text.substr(0, text.size() - pad);
  // Two pad characters must end a group of two data characters (one byte), and one pad must end a
  // group of three (two bytes). "QQ==" decodes to "A", but "QQQ==" fails here.
  if ((pad == 2 && body.size() % 4 != 2) || (pad == 1 && body.size() % 4 != 3)) {
    return false;
  }
  return decode_base64_unpadded(body, Alphabet::standard, out);
}

// A decoded token header names its algorithm or type at the top level.
bool json_object_has_alg_or_typ(std::string_view bytes) {
  // A byte order mark is not white space: the text is then not one JSON value.
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    return false;
  }
  // Only the top-level members of an object are checked. A nested "alg" key does not count.
  const auto value = json::parse(bytes);
  if (!value || value->kind != json::Value::Kind::object) {
    return false;
  }
  for (const auto& [key, member] : value->members) {
    if (key == "alg" || key == "typ") {
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Placeholder tables.

constexpr std::string_view kMarkFirstChars = "$<[`{%";

// Matched as prefixes of the lower-cased, trimmed value.
constexpr std::array<std::string_view, 14> kReferencePrefixes = {
    "process.env", "import.meta.env", "os.environ", "os.getenv", "getenv", "env(",     "env.",
    "config(",     "settings.",       "request.",   "self.",     "this.",  "secrets.", "vars.",
};

// Matched anywhere inside the lower-cased value.
constexpr std::array<std::string_view, 34> kPlaceholderFragments = {
    "your_",          "your-",        "yourpass",     "yourtoken",    "yourkey",   "yoursecret",
    "changeme",       "change_me",    "change-me",    "placeholder",  "redacted",  "xxxx",
    "****",           "\u2022\u2022", "replace_with", "replace-with", "replaceme", "insert_",
    "insert-your",    "enter_your",   "enter-your",   "fill_in",      "fill-in",   "<your",
    "_here",          "-here",        "not_set",      "notset",       "todo",      "fixme",
    "dummy_password", "example.com",  "${",           "{{",
};

// The lower-cased value must equal one of these words exactly. A word inside a longer value does
// not match.
constexpr std::array<std::string_view, 56> kPlaceholderWords = {
    "password",  "passwd",   "pass",    "pwd",       "secret", "token",
    "key",       "apikey",   "api_key", "null",      "none",   "nil",
    "undefined", "true",     "false",   "string",    "str",    "number",
    "int",       "integer",  "bool",    "boolean",   "any",    "object",
    "required",  "optional", "empty",   "test",      "value",  "unknown",
    "default",   "hidden",   "masked",  "sensitive", "secure", "nullable",
    "text",      "varchar",  "char",    "bytes",     "uuid",   "env",
    "...",       "\u2026",   "n/a",     "na",        "tbd",    "example",
    "sample",    "foo",      "bar",     "baz",       "foobar", "qwerty-placeholder",
    "self",      "this",
};

// Used only after trailing ';', '?', ',' or '|' has been stripped; see looks_like_type_annotation.
constexpr std::array<std::string_view, 11> kTypeWords = {
    "str",    "any",     "bool",      "null",         "string",         "number",
    "secret", "boolean", "undefined", "secretstring", "option<string>",
};

constexpr std::array<std::string_view, 3> kTypePrefixes = {"option<", "vec<", "string?"};

template <std::size_t N>
bool any_equal(const std::array<std::string_view, N>& table, std::string_view s) {
  for (auto entry : table) {
    if (s == entry) return true;
  }
  return false;
}

template <std::size_t N>
bool any_prefix(const std::array<std::string_view, N>& table, std::string_view s) {
  for (auto entry : table) {
    if (s.starts_with(entry)) return true;
  }
  return false;
}

template <std::size_t N>
bool any_fragment(const std::array<std::string_view, N>& table, std::string_view s) {
  for (auto entry : table) {
    if (s.find(entry) != std::string_view::npos) return true;
  }
  return false;
}

bool contains(std::string_view s, std::string_view part) {
  return s.find(part) != std::string_view::npos;
}

// At least six ASCII digits, no alphabetic character, and the digits rise or fall by one at
// every step (modulo 10).
bool is_digit_run(std::string_view t) {
  // Separators such as '-' or ' ' are skipped, so "12-34-56" counts as the run 123456. Any letter,
  // in any script, disqualifies the value.
  std::vector<int> digits;
  for (std::size_t pos = 0; pos < t.size();) {
    const char32_t c = decode_next(t, pos);
    if (is_ascii_digit(c)) {
      digits.push_back(static_cast<int>(c - U'0'));
    } else if (unicode::is_alphabetic(c)) {
      return false;
    }
  }
  if (digits.size() < 6) {
    return false;
  }
  bool rising = true;
  bool falling = true;
  for (std::size_t i = 1; i < digits.size(); ++i) {
    // The modulo lets a run wrap around. "890123" rises, and "321098" falls, because (0+9)%10 is
    // 9.
    rising = rising && digits[i] == (digits[i - 1] + 1) % 10;
    falling = falling && digits[i] == (digits[i - 1] + 9) % 10;
  }
  return rising || falling;
}

// Whether every digit equals the first (true for none).
bool all_same_digit(const std::vector<int>& digits) {
  // adjacent_find looks for the first neighbouring pair that differs. With none found, every digit
  // is the same, which also holds for a vector of zero or one digits.
  return std::adjacent_find(digits.begin(), digits.end(), std::not_equal_to<>()) == digits.end();
}

bool all_chars_equal(std::string_view t) {
  std::size_t pos = 0;
  // Compares decoded code points, not bytes. Any value of a single character therefore counts as
  // repeated.
  const char32_t first = decode_next(t, pos);
  while (pos < t.size()) {
    if (decode_next(t, pos) != first) {
      return false;
    }
  }
  return true;
}

bool is_ascii_alnum(char ch) {
  return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
}

// getPassword(), Config::load(path), client.secret_for(user)
bool looks_like_call(std::string_view t) {
  // The text before the first '(' must be non-empty and made only of ASCII letters, digits, '.',
  // ':' and '_'. Example: "Config::load(path)" is a call, while "a b(c)" is not.
  const auto paren = t.find('(');
  if (paren == std::string_view::npos || paren == 0) {
    return false;
  }
  for (std::size_t i = 0; i < paren; ++i) {
    const char ch = t[i];
    if (!is_ascii_alnum(ch) && ch != '.' && ch != ':' && ch != '_') {
      return false;
    }
  }
  return true;
}

// settings.database.password
bool looks_like_dotted_name(std::string_view t) {
  // Segments are runs of ASCII letters and '_' joined by single dots. "a..b", ".a", "a." and
  // "v1.2" all fail.
  if (t.size() >= 64 || !contains(t, ".")) {
    return false;
  }
  std::size_t segment = 0;
  for (char ch : t) {
    if (ch == '.') {
      if (segment == 0) return false;
      segment = 0;
    } else if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '_') {
      ++segment;
    } else {
      return false;  // a digit or any other character
    }
  }
  return segment > 0;
}

// string;  Option<String>,  number|
bool looks_like_type_annotation(std::string_view lower) {
  std::string_view s = lower;
  while (!s.empty() && (s.back() == ';' || s.back() == '?' || s.back() == ',' || s.back() == '|')) {
    s.remove_suffix(1);
  }
  // At least one marker must have been stripped, so "string;" matches but a bare "string" does
  // not. A bare word like that is left to the placeholder words.
  return s.size() < lower.size() && any_equal(kTypeWords, s);
}

// DB_PASS
bool looks_like_constant_name(std::string_view t) {
  // Needs at least four characters and an underscore, all upper-case ASCII or '_'. "DB_PASS"
  // matches, while "DB_PASS2" and "DBPASS" do not.
  if (t.size() < 4 || !contains(t, "_")) {
    return false;
  }
  for (char ch : t) {
    if (!(ch >= 'A' && ch <= 'Z') && ch != '_') {
      return false;
    }
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Validators.

bool check_luhn(std::string_view value) {
  // Any character other than an ASCII digit, space or '-' fails the value, even when the digit
  // count is right.
  std::vector<int> digits;
  bool other = false;
  for (std::size_t pos = 0; pos < value.size();) {
    const char32_t c = decode_next(value, pos);
    if (is_ascii_digit(c)) {
      digits.push_back(static_cast<int>(c - U'0'));
    } else if (c != U' ' && c != U'-') {
      other = true;
    }
  }
  if (digits.size() < 13 || digits.size() > 19 || other) {
    return false;
  }
  if (all_same_digit(digits)) {
    return false;
  }
  // Every second digit from the right is doubled, and 9 is subtracted from two-digit results (7
  // becomes 14, then 5). Example: "4111 1111 1111 1111" sums 8 + 7·2 + 8 = 30, so it passes.
  int sum = 0;
  bool double_it = false;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    int d = *it;
    if (double_it) {
      d *= 2;
      if (d >= 10) d -= 9;
    }
    sum += d;
    double_it = !double_it;
  }
  return sum % 10 == 0;
}

// Linear scan of the fixed table. A code that is not listed gives nullopt, and check_iban then
// skips the length test for it.
std::optional<std::size_t> iban_length(std::string_view country) {
  static constexpr struct {
    std::string_view code;
    std::size_t length;
  } kCountries[] = {
      {"NL", 18}, {"BE", 16}, {"DE", 22}, {"FR", 27}, {"MC", 27}, {"IT", 27}, {"SM", 27},
      {"GB", 22}, {"IE", 22}, {"ES", 24}, {"PT", 25}, {"LU", 20}, {"AT", 20}, {"CH", 21},
      {"LI", 21}, {"DK", 18}, {"FI", 18}, {"FO", 18}, {"GL", 18}, {"NO", 15}, {"SE", 24},
      {"PL", 28}, {"CZ", 24}, {"SK", 24}, {"HU", 28}, {"GR", 27}, {"RO", 24}, {"BG", 22},
      {"HR", 21}, {"SI", 19}, {"EE", 20}, {"LV", 21}, {"LT", 20}, {"MT", 31}, {"CY", 28},
      {"IS", 26}, {"TR", 26},
  };
  for (const auto& entry : kCountries) {
    if (entry.code == country) {
      return entry.length;
    }
  }
  return std::nullopt;
}

bool check_iban(std::string_view value) {
  std::string compact;
  compact.reserve(value.size());
  // Whole UTF-8 sequences are copied, so only the white space between characters is removed.
  for (std::size_t pos = 0; pos < value.size();) {
    const std::size_t begin = pos;
    const char32_t c = decode_next(value, pos);
    if (!unicode::is_white_space(c)) {
      compact.append(value.substr(begin, pos - begin));
    }
  }
  if (compact.size() < 15 || compact.size() > 34) {
    return false;
  }
  // Rejecting every non-ASCII byte here lets the following checks read single bytes as characters.
  // Since the size is at least 15, reading positions 0 to 3 stays in range.
  for (char ch : compact) {
    if (static_cast<unsigned char>(ch) >= 0x80) return false;
  }
  const auto upper = [](char ch) { return ch >= 'A' && ch <= 'Z'; };
  const auto digit = [](char ch) { return ch >= '0' && ch <= '9'; };
  if (!upper(compact[0]) || !upper(compact[1]) || !digit(compact[2]) || !digit(compact[3])) {
    return false;
  }
  if (const auto expected = iban_length(std::string_view(compact).substr(0, 2))) {
    if (*expected != compact.size()) {
      return false;
    }
  }
  // The country code and check digits move to the end, and the remainder is then computed digit by
  // digit. A letter stands for the two decimal digits 10 to 35 (A=10), hence the multiply by 100.
  // The remainder stays below 97, so nothing overflows.
  const std::string rotated = compact.substr(4) + compact.substr(0, 4);
  unsigned remainder = 0;
  for (char ch : rotated) {
    if (digit(ch)) {
      remainder = (remainder * 10 + static_cast<unsigned>(ch - '0')) % 97;
    } else if (upper(ch)) {
      remainder = (remainder * 100 + static_cast<unsigned>(ch - 'A' + 10)) % 97;
    } else {
      return false;
    }
  }
  return remainder == 1;
}

bool check_bsn(std::string_view value) {
  std::vector<int> digits;
  // Only ASCII digits are collected, so any other character acts as a separator. A tenth digit
  // fails at once.
  for (char ch : value) {
    if (ch >= '0' && ch <= '9') {
      digits.push_back(ch - '0');
      if (digits.size() > 9) return false;
    }
  }
  if (digits.size() != 9) {
    return false;
  }
  if (all_same_digit(digits)) {
    return false;
  }
  // Weights run 9 down to 2 on the first eight digits, and the last digit has weight -1. Example:
  // 111222333 gives 24 + 30 + 15 - 3 = 66, which 11 divides, so it passes.
  int sum = -digits[8];
  for (int i = 0; i < 8; ++i) {
    sum += (9 - i) * digits[static_cast<std::size_t>(i)];
  }
  return sum % 11 == 0;
}

bool check_jwt(std::string_view value) {
  // With no '.', find returns npos and the whole value is taken as the header.
  std::string_view header = value.substr(0, value.find('.'));
  if (header.size() > 4096) {
    return false;
  }
  // Padding is tolerated by stripping it, after which the unpadded URL-safe decoder is used.
  while (!header.empty() && header.back() == '=') {
    header.remove_suffix(1);
  }
  std::string decoded;
  if (!decode_base64_unpadded(header, Alphabet::url_safe, decoded)) {
    return false;
  }
  return json_object_has_alg_or_typ(decoded);
}

bool check_basic_auth(std::string_view value) {
  if (value.size() > 4096) {
    return false;
  }
  std::string decoded;
  // Unlike the JWT header, this needs the standard alphabet with canonical '=' padding.
  if (!decode_base64_padded(value, decoded)) {
    return false;
  }
  // Valid UTF-8 and no control characters.
  for (std::size_t pos = 0; pos < decoded.size();) {
    const std::size_t begin = pos;
    const char32_t c = decode_next(decoded, pos);
    // decode_next yields U+FFFD for a malformed byte. It is accepted only where the bytes really
    // are an encoded U+FFFD.
    if (c == unicode::kReplacement && decoded.compare(begin, 3, "\xEF\xBF\xBD") != 0) {
      return false;
    }
    // Rejects C0 controls, DEL and the C1 range 0x80 to 0x9F.
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
      return false;
    }
  }
  // The first colon splits the credential, so a password may itself contain colons.
  const auto colon = decoded.find(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == decoded.size()) {
    return false;
  }
  return decoded[colon + 1] != '$';
}

bool check_complex(std::string_view value) {
  // Counts characters, not bytes, so multibyte text is measured by what a reader sees.
  const std::size_t n = unicode::count_chars(value);
  if (n < 6 || n > 128) {
    return false;
  }
  bool lower = false, upper = false, digit = false, symbol = false;
  for (std::size_t pos = 0; pos < value.size();) {
    const char32_t c = decode_next(value, pos);
    lower = lower || unicode::is_lowercase(c);
    upper = upper || unicode::is_uppercase(c);
    digit = digit || is_ascii_digit(c);
    // Anything neither alphabetic nor numeric counts as a symbol, including space. A non-ASCII
    // numeral is numeric but not an ASCII digit, so it adds to no class.
    symbol = symbol || (!unicode::is_alphabetic(c) && !unicode::is_numeric(c));
  }
  const int classes = int{lower} + int{upper} + int{digit} + int{symbol};
  // Example: "abcDEF" has two classes and only six characters, so it fails. "abcDEF1" has three
  // and passes, and so does "abcdefABCDEF" with two classes at twelve characters.
  return classes >= 3 || (classes == 2 && n >= 12);
}

bool check_token_like(std::string_view value) {
  bool upper = false, lower = false;
  for (std::size_t pos = 0; pos < value.size();) {
    const char32_t c = decode_next(value, pos);
    if (is_ascii_digit(c)) {
      // The first ASCII digit ends the scan with a pass.
      return true;
    }
    upper = upper || unicode::is_uppercase(c);
    lower = lower || unicode::is_lowercase(c);
  }
  return upper && lower;
}

bool run_validator(ValidatorKind kind, std::string_view value) {
  switch (kind) {
    case ValidatorKind::none:
      return true;
    case ValidatorKind::luhn:
      return check_luhn(value);
    case ValidatorKind::iban:
      return check_iban(value);
    case ValidatorKind::bsn:
      return check_bsn(value);
    case ValidatorKind::jwt:
      return check_jwt(value);
    case ValidatorKind::basic_auth:
      return check_basic_auth(value);
    case ValidatorKind::complex:
      return check_complex(value);
    case ValidatorKind::token_like:
      return check_token_like(value);
  }
  // Reached only for a value outside the named enumerators.
  return false;
}

bool validator_raises_confidence(ValidatorKind kind) {
  switch (kind) {
    case ValidatorKind::luhn:
    case ValidatorKind::iban:
    case ValidatorKind::bsn:
    case ValidatorKind::jwt:
    case ValidatorKind::basic_auth:
      return true;
    case ValidatorKind::none:
    case ValidatorKind::complex:
    case ValidatorKind::token_like:
      return false;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Value filters.

bool looks_like_placeholder(std::string_view value) {
  // Emptiness and the character tests use the trimmed text. The table lookups use its ASCII
  // lower-cased copy.
  const std::string_view t = unicode::trim_white_space(value);
  if (t.empty()) {
    return true;
  }
  const std::string l = unicode::ascii_lower(t);
  // The first-character test looks at the first byte of the lower-cased text, so values starting
  // with '$', '<', '[', '`', '{' or '%' are placeholders.
  return kMarkFirstChars.find(l.front()) != std::string_view::npos ||
         any_prefix(kReferencePrefixes, l) || any_fragment(kPlaceholderFragments, l) ||
         is_digit_run(t) || any_equal(kPlaceholderWords, l) || all_chars_equal(t);
}

bool token_filter_rejects(ValidatorKind validator, std::string_view value) {
  // A value is rejected only when the rule has no validator and the value is a placeholder. Among
  // those, only values with one of the three masking fragments below are rejected.
  if (validator != ValidatorKind::none || !looks_like_placeholder(value)) {
    return false;
  }
  return contains(value, "xxxx") || contains(value, "****") ||
         contains(unicode::ascii_lower(value), "your");
}

bool value_filter_rejects(std::string_view value) {
  // Placeholders are rejected before any of the code-shape tests run.
  if (looks_like_placeholder(value)) {
    return true;
  }
  const std::string_view t = unicode::trim_white_space(value);
  const std::string l = unicode::ascii_lower(t);
  return looks_like_call(t) || looks_like_dotted_name(t) || looks_like_type_annotation(l) ||
         any_prefix(kTypePrefixes, l) || looks_like_constant_name(t);
}

}  // namespace qvn
