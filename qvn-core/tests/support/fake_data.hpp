// Fake secrets and personal data for tests, built at run time so that no realistic-looking
// credential is ever committed. Every generator is deterministic: the same arguments give the
// same text on every run and platform.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qvn::test {

// Character sets for the generators.
inline constexpr std::string_view kDigits = "0123456789";
inline constexpr std::string_view kHexLower = "0123456789abcdef";
inline constexpr std::string_view kHexUpper = "0123456789ABCDEF";
inline constexpr std::string_view kUpperDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
inline constexpr std::string_view kLowerDigits = "abcdefghijklmnopqrstuvwxyz0123456789";
inline constexpr std::string_view kAlnum =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
inline constexpr std::string_view kAlnumDashUnderscore =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
inline constexpr std::string_view kBase64 =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// `n` characters drawn from `alphabet` by a fixed pseudo-random sequence chosen by `salt`.
// The last character is always an ASCII letter or digit of the alphabet (when it has one), so
// that a generated token ends on a word boundary.
std::string fake_chars(std::string_view alphabet, std::size_t n, std::uint64_t salt = 0);

// `prefix` followed by `n` generated characters; the salt is mixed with the prefix, so equal
// calls give equal tokens and different prefixes give different bodies.
std::string fake_token(std::string_view prefix, std::string_view alphabet, std::size_t n,
                       std::uint64_t salt = 0);

// Standard base64 (RFC 4648 section 4) with padding.
std::string base64(std::string_view bytes);
// base64url (RFC 4648 section 5) without padding.
std::string base64url(std::string_view bytes);

// The digits followed by the Luhn check digit that makes the whole number valid.
std::string with_luhn_digit(std::string_view digits);

// An IBAN of `country` (two upper-case letters) and `bban` (upper-case letters and digits) with
// the two check digits that make its mod-97 remainder 1.
std::string make_iban(std::string_view country, std::string_view bban);

// A nine-digit Dutch citizen service number that passes the 11-test, derived from `salt`.
std::string make_bsn(std::uint64_t salt);

// A copy of `digits_text` with its last ASCII digit replaced by the next digit (9 becomes 0),
// which breaks any checksum that covers that digit.
std::string bump_last_digit(std::string_view digits_text);

}  // namespace qvn::test
