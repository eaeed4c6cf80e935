/*
 * Generates deterministic fake data for tests. A mixing generator and a byte hash seed fake_chars
 * and fake_token, and one table-driven encoder serves both base64 variants. The remaining helpers
 * compute check digits (Luhn, IBAN mod 97, the 11-test) or break one on purpose. No state survives
 * between calls, so each result depends only on its arguments.
 */
#include "support/fake_data.hpp"

#include <cctype>

namespace qvn::test {
namespace {

// Adds a fixed step to the caller's state and returns a scrambled copy made by xor-shifts and
// multiplies. Equal starting states give equal sequences.
std::uint64_t splitmix(std::uint64_t& state) {
  state += 0x9e3779b97f4a7c15ULL;
  std::uint64_t z = state;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// Xors each byte into `h` and then multiplies. Callers use it so that different alphabets and
// prefixes give different seeds.
std::uint64_t fnv1a(std::string_view text) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (unsigned char c : text) {
    h = (h ^ c) * 0x100000001b3ULL;
  }
  return h;
}

// Casts to unsigned char first, because std::isalnum is undefined for negative values other than
// EOF.
bool is_alnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// Packs each three bytes into 24 bits and emits four 6-bit table indices. One leftover byte gives
// two characters and two leftover bytes give three. For example, "M" gives indices 19 and 16, so
// "TQ==" with padding and "TQ" without.
std::string encode(std::string_view bytes, std::string_view table, bool pad) {
  std::string out;
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = (static_cast<unsigned char>(bytes[i]) << 16) |
                            (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                            static_cast<unsigned char>(bytes[i + 2]);
    out += table[(v >> 18) & 63];
    out += table[(v >> 12) & 63];
    out += table[(v >> 6) & 63];
    out += table[v & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    const std::uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
    out += table[(v >> 18) & 63];
    out += table[(v >> 12) & 63];
    if (pad) out += "==";
  } else if (rest == 2) {
    const std::uint32_t v = (static_cast<unsigned char>(bytes[i]) << 16) |
                            (static_cast<unsigned char>(bytes[i + 1]) << 8);
    out += table[(v >> 18) & 63];
    out += table[(v >> 12) & 63];
    out += table[(v >> 6) & 63];
    if (pad) out += '=';
  }
  return out;
}

}  // namespace

std::string fake_chars(std::string_view alphabet, std::size_t n, std::uint64_t salt) {
  // The length and alphabet hash are mixed into the seed, so a different `n` gives an unrelated
  // string rather than a prefix of a longer one.
  std::uint64_t state = salt ^ fnv1a(alphabet) ^ (n * 0x2545f4914f6cdd1dULL);
  std::string out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    out += alphabet[splitmix(state) % alphabet.size()];
  }
  // A final character such as '-' is replaced by a draw from the alphabet's letters and digits. If
  // the alphabet has none, that character stays.
  if (!out.empty() && !is_alnum(out.back())) {
    std::string word_chars;
    for (char c : alphabet) {
      if (is_alnum(c)) word_chars += c;
    }
    if (!word_chars.empty()) out.back() = word_chars[splitmix(state) % word_chars.size()];
  }
  return out;
}

std::string fake_token(std::string_view prefix, std::string_view alphabet, std::size_t n,
                       std::uint64_t salt) {
  return std::string(prefix) + fake_chars(alphabet, n, salt ^ fnv1a(prefix));
}

std::string base64(std::string_view bytes) {
  return encode(bytes, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/", true);
}

std::string base64url(std::string_view bytes) {
  return encode(bytes, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_", false);
}

std::string with_luhn_digit(std::string_view digits) {
  // The check digit sits rightmost, so the digits given are doubled from the rightmost one.
  int sum = 0;
  bool twice = true;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    int d = *it - '0';
    if (twice) {
      d *= 2;
      if (d > 9) d -= 9;
    }
    sum += d;
    twice = !twice;
  }
  return std::string(digits) + static_cast<char>('0' + (10 - sum % 10) % 10);
}

std::string make_iban(std::string_view country, std::string_view bban) {
  // Moves the country and "00" behind the BBAN. Each digit is folded in one at a time, and each
  // letter as two digits (A is 10), hence `rem * 100`. The check is 98 minus the remainder.
  const std::string rearranged = std::string(bban) + std::string(country) + "00";
  int rem = 0;
  for (char c : rearranged) {
    if (c >= '0' && c <= '9') {
      rem = (rem * 10 + (c - '0')) % 97;
    } else {
      rem = (rem * 100 + (c - 'A' + 10)) % 97;
    }
  }
  const int check = 98 - rem;
  std::string out(country);
  out += static_cast<char>('0' + check / 10);
  out += static_cast<char>('0' + check % 10);
  out += bban;
  return out;
}

std::string make_bsn(std::uint64_t salt) {
  // For example, the draws 1 to 8 give 9·1 + 8·2 + ... + 2·8 = 156, and 156 % 11 = 2, so the
  // result is "123456782". A remainder of 10 draws new digits, and so do nine equal digits.
  std::uint64_t state = salt ^ 0x6273'6e00ULL;
  for (;;) {
    std::string digits;
    int sum = 0;
    for (int i = 0; i < 8; ++i) {
      const int d = static_cast<int>(splitmix(state) % 10);
      digits += static_cast<char>('0' + d);
      sum += (9 - i) * d;
    }
    // 9·d1 + ... + 2·d8 − d9 ≡ 0 (mod 11) fixes d9; retry when it is not a single digit.
    const int last = sum % 11;
    if (last <= 9) {
      digits += static_cast<char>('0' + last);
      if (digits.find_first_not_of(digits[0]) != std::string::npos) return digits;
    }
  }
}

// Scans from the right, skipping non-digits, so "12-39" becomes "12-30". Text without any digit
// comes back unchanged.
std::string bump_last_digit(std::string_view digits_text) {
  std::string out(digits_text);
  for (auto it = out.rbegin(); it != out.rend(); ++it) {
    if (*it >= '0' && *it <= '9') {
      *it = *it == '9' ? '0' : static_cast<char>(*it + 1);
      break;
    }
  }
  return out;
}

}  // namespace qvn::test
