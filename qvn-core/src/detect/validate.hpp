// Checks on a matched value: the structural validators a rule may name (checksums, country
// lengths, decodable headers, character mixes) and the value filters that reject placeholders,
// references and program code.
//
// Every function here is pure: it reads only its arguments (and fixed tables), never fails and
// is safe to call from any number of threads at once. Values are UTF-8 text; a malformed byte
// counts as one U+FFFD character.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "qvn/model.hpp"

namespace qvn {

// ---------------------------------------------------------------------------------------------
// Validators.

// Payment card number: 13 to 19 ASCII digits, separated only by spaces or '-', not all equal,
// with a valid Luhn checksum.
bool check_luhn(std::string_view value);

// Total IBAN length for a country code of two upper-case letters (37 countries), or none.
std::optional<std::size_t> iban_length(std::string_view country);

// ISO 13616 IBAN: white space ignored, upper-case country and digits, the country's length
// when it is listed, and mod-97 remainder 1.
bool check_iban(std::string_view value);

// Dutch citizen service number: exactly nine ASCII digits (any separators), not all equal, and
// passing the 11-test.
bool check_bsn(std::string_view value);

// JSON Web Token: the part before the first '.' is base64url (trailing '=' removed) of a JSON
// object holding a key "alg" or "typ". Headers longer than 4096 bytes fail undecoded.
bool check_jwt(std::string_view value);

// Basic authorization credential: canonical standard base64 of UTF-8 "user:password" with a
// non-empty user and password, no control characters and a password not starting with '$'.
bool check_basic_auth(std::string_view value);

// Password complexity: 6 to 128 characters with at least three of the classes lower case,
// upper case, ASCII digit and symbol, or two of them from 12 characters on.
bool check_complex(std::string_view value);

// Token character mix: an ASCII digit, or both an upper-case and a lower-case letter.
bool check_token_like(std::string_view value);

// Runs the check of `kind` on the value; `none` passes every value.
bool run_validator(ValidatorKind kind, std::string_view value);

// True for the kinds whose passing check raises a match's confidence (luhn, iban, bsn, jwt,
// basic-auth); complex and token-like only gate.
bool validator_raises_confidence(ValidatorKind kind);

// ---------------------------------------------------------------------------------------------
// Value filters.

// True when the value is a placeholder or a reference rather than a secret: empty after
// trimming, starting with a template or reference mark, a known reference prefix, a known
// placeholder fragment or word, a monotonic digit run, or one character repeated.
bool looks_like_placeholder(std::string_view value);

// The filter of rules whose expression describes a self-contained token: rejects a value only
// when it looks like a placeholder, the rule has no validator, and the value holds "xxxx",
// "****" or (in any ASCII case) "your". Returns true to reject.
bool token_filter_rejects(ValidatorKind validator, std::string_view value);

// The filter of the other rules: rejects placeholders and values that read as program code
// (a call, a dotted name, a type annotation, a generic type, a constant name). Returns true to
// reject.
bool value_filter_rejects(std::string_view value);

}  // namespace qvn
