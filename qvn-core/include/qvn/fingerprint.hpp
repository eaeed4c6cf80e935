// Keyed fingerprints of secrets and finding ids, and the per-installation key behind them.
//
// A fingerprint identifies a secret without storing it: equal secrets give equal fingerprints
// under one key, and without the key the fingerprint reveals nothing. Both digests are
// HMAC-SHA-256 under a fixed domain label, truncated and written in lower-case hexadecimal.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qvn/result.hpp"

namespace qvn {

// The 32 random bytes of one installation. The bytes are wiped when the value is destroyed.
struct FingerprintKey {
  std::array<std::uint8_t, 32> bytes{};

  FingerprintKey() = default;
  explicit FingerprintKey(const std::array<std::uint8_t, 32>& b) : bytes(b) {}
  FingerprintKey(const FingerprintKey&) = default;
  FingerprintKey& operator=(const FingerprintKey&) = default;
  ~FingerprintKey();

  friend bool operator==(const FingerprintKey&, const FingerprintKey&) = default;
};

// Why the key could not be loaded or created.
struct FingerprintKeyError {
  enum class Kind : std::uint8_t { read, write, corrupt, no_random };

  Kind kind = Kind::read;
  std::string path;   // the key file as displayed; empty for no_random
  std::string error;  // the system's error text; empty for corrupt
};

// "cannot read fingerprint key {path}: {error}", "cannot write fingerprint key {path}: {error}",
// "fingerprint key {path} is corrupt (expected 64 hex characters)" or
// "no secure random source: {error}".
std::string fingerprint_key_error_text(const FingerprintKeyError& error);

// Fills `out` with bytes from a secure random source, or fails with the source's error text.
using RandomSource = std::function<Result<Ok>(std::span<std::uint8_t> out)>;

// The system's secure random source (getrandom(2)).
Result<Ok> system_random(std::span<std::uint8_t> out);

// Loads the key file at `path` (64 hexadecimal characters of either case, surrounding white
// space ignored), or creates it with a fresh key from `random` when it does not exist.
//
// Creation never leaves a partial file in place: the key is written to a private temporary
// file (mode 0600) in the same folder, flushed to storage and then linked to `path`; when
// another caller wins that race, its key is read and returned. Missing parent folders are
// created with mode 0700. A key file that is a symbolic link, not a regular file, not UTF-8,
// or unreadable gives `read`; wrong content gives `corrupt`; a failure to create a folder or to
// write the file gives `write`; a failing random source gives `no_random`.
//
// Safe to call from several threads and processes at once; all of them end with the same key.
Result<FingerprintKey, FingerprintKeyError> load_or_create_fingerprint_key(
    const std::filesystem::path& path, const RandomSource& random = system_random);

// The secret's fingerprint: 16 lower-case hexadecimal characters. The caller passes the
// matched value with surrounding white space removed. Pure; safe from any thread.
std::string compute_fingerprint(const FingerprintKey& key, std::string_view secret);

// A finding's id over its parts (fingerprint, display path, line, column, rule id), each
// length-prefixed so that no two part lists collide: 20 lower-case hexadecimal characters.
// Pure; safe from any thread.
std::string compute_finding_id(const FingerprintKey& key, const std::vector<std::string>& parts);

// The id of the finding of one secret at one place: compute_finding_id over the fingerprint,
// the file's display path, the line and the column as plain decimal text, and the rule id.
std::string finding_id_for(const FingerprintKey& key, std::string_view fingerprint,
                           std::string_view display_path, std::uint64_t line, std::uint64_t column,
                           std::string_view rule_id);

}  // namespace qvn
