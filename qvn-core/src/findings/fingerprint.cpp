/*
 * Keeps a secret key in a file and uses it for HMAC-SHA-256 digests that turn secrets into short
 * hex fingerprints and findings into ids. load_or_create_fingerprint_key loops until it has a key:
 * it reads the key file, and when the file is missing it draws random bytes, writes them to a
 * private temporary file and hard-links that file into place. Losing the link to another writer
 * sends the loop back to read the winner's key. Digests use a SHA-256 handle fetched once and
 * shared by all threads, with a one-shot HMAC as fallback. Buffers holding key bytes or secrets
 * are wiped with OPENSSL_cleanse.
 */
#include "qvn/fingerprint.hpp"
#include "base/utf8.hpp"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <thread>

#include "base/platform_fs.hpp"
#include "base/unicode.hpp"

namespace qvn {
namespace {

constexpr std::string_view kFingerprintLabel = "qvn-fingerprint-v1";
constexpr std::string_view kIdLabel = "qvn-id-v1";
// Digest bytes kept: 8 bytes give a 16-character hex fingerprint, and kIdBytes of 10 give a
// 20-character id.
constexpr std::size_t kFingerprintBytes = 8;
constexpr std::size_t kIdBytes = 10;
// A key file is 64 characters; anything this large cannot be one, however much white space
// surrounds it.
constexpr std::size_t kMaxKeyFileBytes = 64 * 1024;
// Rounds of "read, else create and link" before giving up; each lost race costs one round.
constexpr int kMaxRounds = 16;

std::string os_error_text(int err) {
  return platform::os_error_text(std::error_code(err, std::system_category()));
}

using platform::FileDescriptor;

// A byte buffer that is wiped before it is released.
struct SecretBuffer {
  std::string data;
  // Wipes only the first size() bytes, not any spare capacity. That is why callers fill such a
  // buffer once instead of letting it grow.
  ~SecretBuffer() { OPENSSL_cleanse(data.data(), data.size()); }
};

// Maps one hex digit of either case to 0–15, for example 'F' to 15; -1 marks any other character.
int hex_value(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

std::string to_hex(const unsigned char* bytes, std::size_t n) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    // The high nibble comes first, so byte 0xA7 becomes "a7"; the output has 2*n lowercase
    // characters.
    out.push_back(kDigits[bytes[i] >> 4]);
    out.push_back(kDigits[bytes[i] & 0x0F]);
  }
  return out;
}

enum class ReadOutcome { loaded, missing, failed };

// Reads the key file without following a link at its place. `key` is filled on `loaded`,
// `error` on `failed`.
ReadOutcome read_key_file(const std::filesystem::path& path, const std::string& shown,
                          FingerprintKey& key, FingerprintKeyError& error) {
  // Only no_such_file_or_directory counts as missing. Any other open failure stops the load, so an
  // existing file is never replaced.
  auto opened = platform::system_platform().open_regular(path, {});
  if (!opened) {
    if (opened.error() == std::errc::no_such_file_or_directory) return ReadOutcome::missing;
    error = {FingerprintKeyError::Kind::read, shown, platform::os_error_text(opened.error())};
    return ReadOutcome::failed;
  }
  // Read at full size at once: a grown buffer would leave an unwiped copy behind.
  SecretBuffer content;
  if (auto read =
          platform::read_full(opened->fd, content.data, kMaxKeyFileBytes + 1, kMaxKeyFileBytes);
      !read) {
    error = {FingerprintKeyError::Kind::read, shown, platform::os_error_text(read.error())};
    return ReadOutcome::failed;
  }
  const std::string_view text = content.data;
  // Content longer than kMaxKeyFileBytes cannot be a key and is reported as corrupt, not as a read
  // error.
  if (text.size() > kMaxKeyFileBytes) {
    error = {FingerprintKeyError::Kind::corrupt, shown, {}};
    return ReadOutcome::failed;
  }
  // Invalid UTF-8 is reported with the read kind, not the corrupt kind.
  if (!is_valid_utf8(text)) {
    error = {FingerprintKeyError::Kind::read, shown, "stream did not contain valid UTF-8"};
    return ReadOutcome::failed;
  }
  // Surrounding white space, such as a trailing newline, is ignored. What remains must be exactly
  // two hex digits per key byte.
  const std::string_view hex = unicode::trim_white_space(text);
  if (hex.size() != 2 * key.bytes.size()) {
    error = {FingerprintKeyError::Kind::corrupt, shown, {}};
    return ReadOutcome::failed;
  }
  std::array<std::uint8_t, 32> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const int hi = hex_value(hex[2 * i]);
    const int lo = hex_value(hex[2 * i + 1]);
    // Any non-hex character fails the whole key, and the partly decoded bytes are wiped first.
    if (hi < 0 || lo < 0) {
      OPENSSL_cleanse(bytes.data(), bytes.size());
      error = {FingerprintKeyError::Kind::corrupt, shown, {}};
      return ReadOutcome::failed;
    }
    // For example, "a7" gives 10 << 4 | 7 = 167.
    bytes[i] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  // The key is assigned only after every digit has decoded, so a failed read leaves no partial key
  // in the caller's FingerprintKey.
  key.bytes = bytes;
  OPENSSL_cleanse(bytes.data(), bytes.size());
  return ReadOutcome::loaded;
}

// Creates every missing folder of `dir` with mode 0700. Returns 0 or an errno value.
int create_folders(const std::filesystem::path& dir) {
  // An empty parent means the key file lies in the working folder, so no folder needs creating.
  if (dir.empty()) {
    return 0;
  }
  std::filesystem::path partial;
  for (const auto& part : dir) {
    partial /= part;
    // Each prefix is created in turn: a/b/c tries a, then a/b, then a/b/c. A folder that already
    // exists keeps its own mode.
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
      return errno;
    }
  }
  return 0;
}

int write_all(int fd, std::string_view data) {
  std::size_t done = 0;
  // write may accept fewer bytes than asked, so the loop resumes at the first unwritten byte; an
  // interrupted call is retried.
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

enum class CreateOutcome { created, lost_race, failed };

// Writes the key into a fresh private temporary file beside `path`, flushes it and links it
// into place. The temporary name is removed in every case.
CreateOutcome create_key_file(const std::filesystem::path& path, const std::string& shown,
                              const FingerprintKey& key, int round, FingerprintKeyError& error) {
  const auto fail = [&](int err) {
    error = {FingerprintKeyError::Kind::write, shown, os_error_text(err)};
    return CreateOutcome::failed;
  };
  if (const int err = create_folders(path.parent_path()); err != 0) {
    return fail(err);
  }
  // The process id, a hash of the thread id and the round number make the temporary name differ
  // between processes, threads and retries, for example .<name>.tmp-<pid>-<tag>-3.
  const std::size_t thread_tag = std::hash<std::thread::id>{}(std::this_thread::get_id());
  std::string temp_name = ".";
  temp_name.append(path.filename().native())
      .append(".tmp-")
      .append(std::to_string(::getpid()))
      .append("-")
      .append(std::to_string(thread_tag))
      .append("-")
      .append(std::to_string(round));
  std::filesystem::path temp = path;
  temp.replace_filename(temp_name);
  // O_EXCL with O_NOFOLLOW makes the open fail when anything, a link included, already holds the
  // name, so nothing is ever written through an existing entry.
  FileDescriptor fd(
      ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (fd.get() < 0) {
    if (errno == EEXIST) {
      return CreateOutcome::lost_race;  // a stale name; the next round uses another
    }
    return fail(errno);
  }
  // From here on the temporary name must not outlive this call.
  struct Unlink {
    const std::filesystem::path& p;
    // Created only after the open succeeds, so it removes only a name this call made. It runs on
    // every return below, success included; after a successful link the key stays reachable under
    // path.
    ~Unlink() { ::unlink(p.c_str()); }
  } unlink_temp{temp};

  SecretBuffer hex{to_hex(key.bytes.data(), key.bytes.size())};
  // The mode passed to open is reduced by the umask; fchmod then sets owner read and write
  // exactly.
  if (::fchmod(fd.get(), 0600) != 0) return fail(errno);
  if (const int err = write_all(fd.get(), hex.data); err != 0) return fail(err);
  // The key is flushed before it gets its final name, so that name never points at content still
  // held only in memory.
  if (::fsync(fd.get()) != 0) return fail(errno);
  if (const int err = fd.close(); err != 0) return fail(err);
  // Unlike rename, link never replaces an existing file. If another writer linked first, EEXIST
  // makes this round a lost race and the loop goes back to read their key.
  if (::link(temp.c_str(), path.c_str()) != 0) {
    if (errno == EEXIST) {
      return CreateOutcome::lost_race;
    }
    return fail(errno);
  }
  // Make the new name durable as well; a failure here leaves a complete file in place.
  const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : ".";
  // A path with no parent is relative to the working folder, so that folder is the one flushed.
  // Failing to open it is ignored.
  FileDescriptor dir_fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir_fd.get() >= 0) {
    ::fsync(dir_fd.get());
  }
  return CreateOutcome::created;
}

// SHA-256, looked up once. OpenSSL's one-shot HMAC looks its MAC and digest up by name on
// every call, under the locks of its algorithm store, and a scan's threads, each computing
// ids and fingerprints for its own findings, then wait on each other there.
const EVP_MD* sha256() {
  // A function-local static is initialized once, even with concurrent callers. A null result makes
  // hmac_sha256 report failure.
  static const EVP_MD* const md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  return md;
}

// HMAC-SHA-256 (RFC 2104) of `data` under `key` into `mac`, with the digest looked up once;
// false when OpenSSL fails.
bool hmac_sha256(const FingerprintKey& key, std::string_view data,
                 unsigned char (&mac)[EVP_MAX_MD_SIZE]) {
  const EVP_MD* md = sha256();
  if (md == nullptr) return false;
  // This is the SHA-256 block size. A key no longer than one block is zero-padded instead of
  // hashed, so the pads below can be built by XOR alone.
  constexpr std::size_t kBlockBytes = 64;
  static_assert(std::tuple_size_v<decltype(key.bytes)> <= kBlockBytes,
                "a key longer than a block would be hashed first");
  std::array<unsigned char, kBlockBytes> inner_pad;
  std::array<unsigned char, kBlockBytes> outer_pad;
  // Bytes past the end of the key keep the plain pad values, which is the same as XOR with zero
  // padding.
  inner_pad.fill(0x36);
  outer_pad.fill(0x5c);
  for (std::size_t i = 0; i < key.bytes.size(); ++i) {
    inner_pad[i] ^= key.bytes[i];
    outer_pad[i] ^= key.bytes[i];
  }
  unsigned char inner[EVP_MAX_MD_SIZE];
  unsigned int inner_len = 0;
  unsigned int mac_len = 0;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  // Computes H((K xor opad) || H((K xor ipad) || data)) on one context, reinitialized between the
  // two passes. && stops at the first OpenSSL failure and leaves ok false.
  const bool ok = ctx != nullptr && EVP_DigestInit_ex2(ctx, md, nullptr) == 1 &&
                  EVP_DigestUpdate(ctx, inner_pad.data(), inner_pad.size()) == 1 &&
                  EVP_DigestUpdate(ctx, data.data(), data.size()) == 1 &&
                  EVP_DigestFinal_ex(ctx, inner, &inner_len) == 1 &&
                  EVP_DigestInit_ex2(ctx, md, nullptr) == 1 &&
                  EVP_DigestUpdate(ctx, outer_pad.data(), outer_pad.size()) == 1 &&
                  EVP_DigestUpdate(ctx, inner, inner_len) == 1 &&
                  EVP_DigestFinal_ex(ctx, mac, &mac_len) == 1;
  EVP_MD_CTX_free(ctx);
  // The pads and the inner digest are derived from the key, so they are wiped whether or not the
  // digest succeeded.
  OPENSSL_cleanse(inner_pad.data(), inner_pad.size());
  OPENSSL_cleanse(outer_pad.data(), outer_pad.size());
  OPENSSL_cleanse(inner, sizeof inner);
  return ok;
}

std::string keyed_digest(const FingerprintKey& key, std::string_view data, std::size_t keep) {
  unsigned char mac[EVP_MAX_MD_SIZE];
  // If the cached path fails, the one-shot HMAC computes the MAC with its own digest lookup.
  if (!hmac_sha256(key, data, mac)) {
    unsigned int mac_len = 0;
    ::HMAC(EVP_sha256(), key.bytes.data(), static_cast<int>(key.bytes.size()),
           reinterpret_cast<const unsigned char*>(data.data()), data.size(), mac, &mac_len);
  }
  // Only the first keep bytes are encoded, so the result has 2*keep hex characters.
  std::string out = to_hex(mac, keep);
  OPENSSL_cleanse(mac, sizeof mac);
  return out;
}

}  // namespace

// Wipes the key whenever any FingerprintKey is destroyed, including the per-round keys of the load
// loop.
FingerprintKey::~FingerprintKey() { OPENSSL_cleanse(bytes.data(), bytes.size()); }

std::string fingerprint_key_error_text(const FingerprintKeyError& error) {
  switch (error.kind) {
    case FingerprintKeyError::Kind::read:
      return "cannot read fingerprint key " + error.path + ": " + error.error;
    case FingerprintKeyError::Kind::write:
      return "cannot write fingerprint key " + error.path + ": " + error.error;
    case FingerprintKeyError::Kind::corrupt:
      return "fingerprint key " + error.path + " is corrupt (expected 64 hex characters)";
    case FingerprintKeyError::Kind::no_random:
      return "no secure random source: " + error.error;
  }
  // Reached only for a kind value outside the four enumerators.
  return "fingerprint key error";
}

Result<Ok> system_random(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    // With flags 0, getrandom waits until the kernel pool is ready and may return fewer bytes than
    // asked, so the loop continues from the last byte filled.
    const ssize_t n = ::getrandom(out.data() + done, out.size() - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Err{os_error_text(errno)};
    }
    done += static_cast<std::size_t>(n);
  }
  return Ok{};
}

Result<FingerprintKey, FingerprintKeyError> load_or_create_fingerprint_key(
    const std::filesystem::path& path, const RandomSource& random) {
  const std::string shown = platform::display_path(path);
  FingerprintKeyError error;
  // Each round starts with a fresh key, so bytes drawn in a lost round are wiped and never
  // returned.
  for (int round = 0; round < kMaxRounds; ++round) {
    FingerprintKey key;
    // Reading comes first so that an existing key is never replaced; only a missing file leads on
    // to creation.
    switch (read_key_file(path, shown, key, error)) {
      case ReadOutcome::loaded:
        return key;
      case ReadOutcome::failed:
        return Err{std::move(error)};
      case ReadOutcome::missing:
        break;
    }
    // The random bytes go straight into the key that is then written, so the key returned on
    // creation is the one in the file.
    if (auto drawn = random(key.bytes); !drawn) {
      return Err{FingerprintKeyError{FingerprintKeyError::Kind::no_random, {}, drawn.error()}};
    }
    switch (create_key_file(path, shown, key, round, error)) {
      case CreateOutcome::created:
        return key;
      case CreateOutcome::failed:
        return Err{std::move(error)};
      case CreateOutcome::lost_race:
        break;  // read what the winner wrote
    }
  }
  // Reached after kMaxRounds rounds that each found no file yet lost the link.
  return Err{FingerprintKeyError{FingerprintKeyError::Kind::write, shown,
                                 "the key file kept changing while it was created"}};
}

std::string compute_fingerprint(const FingerprintKey& key, std::string_view secret) {
  // Holds a copy of the secret, wiped when the function returns.
  SecretBuffer input;
  input.data.reserve(kFingerprintLabel.size() + 1 + secret.size());
  // The label and a NUL byte keep fingerprint inputs apart from id inputs, which start with
  // kIdLabel, so the two never hash the same bytes.
  input.data.append(kFingerprintLabel).push_back('\0');
  input.data.append(secret);
  return keyed_digest(key, input.data, kFingerprintBytes);
}

std::string compute_finding_id(const FingerprintKey& key, const std::vector<std::string>& parts) {
  std::string input(kIdLabel);
  input.push_back('\0');
  // Each part is preceded by its length as 8 little-endian bytes, so ("ab","c") and ("a","bc")
  // give different inputs. For example, a 2-byte part adds 02 00 00 00 00 00 00 00 first.
  for (const auto& part : parts) {
    std::uint64_t len = part.size();
    for (int i = 0; i < 8; ++i) {
      input.push_back(static_cast<char>(len & 0xFF));
      len >>= 8;
    }
    input.append(part);
  }
  return keyed_digest(key, input, kIdBytes);
}

std::string finding_id_for(const FingerprintKey& key, std::string_view fingerprint,
                           std::string_view display_path, std::uint64_t line, std::uint64_t column,
                           std::string_view rule_id) {
  // Line and column enter as decimal text. The fingerprint is hashed, not the secret, so one
  // secret found at two places shares a fingerprint but gets two ids.
  return compute_finding_id(
      key, {std::string(fingerprint), std::string(display_path), std::to_string(line),
            std::to_string(column), std::string(rule_id)});
}

}  // namespace qvn
