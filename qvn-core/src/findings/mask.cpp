/*
 * Turns a secret into display text in one of three styles chosen by MaskStyle: stars between
 * revealed edges, a revealed prefix followed by stars, or a bracketed summary. The summary names a
 * block label, a word count or a character count. Lengths come from count_chars, and cuts are made
 * at the byte offsets of those character boundaries. identify_secret bundles the mask, the
 * character count and a fingerprint of the trimmed secret.
 */
#include "qvn/mask.hpp"

#include <algorithm>

#include "base/unicode.hpp"

namespace qvn {
namespace {

constexpr std::string_view kShortMask = "********";
constexpr std::string_view kBlockOpening = "-----BEGIN ";  // 11 bytes
constexpr std::string_view kDashes = "-----";
constexpr std::size_t kMaxLabelBytes = 48;
constexpr std::uint64_t kMaxStars = 16;

std::string chars_redacted(std::uint64_t n) {
  return "[redacted, " + std::to_string(n) + " chars]";
}

std::string mask_edges(std::uint64_t reveal, std::string_view category, std::string_view value,
                       std::uint64_t n) {
  // Eight characters or fewer give the fixed eight-star mask, which hides even the length.
  if (n <= 8) {
    return mask_all_stars();
  }
  // For example, n = 20 and reveal = 4 give head = min(5, 4) = 4, tail = min(4, 4) = 4 and stars =
  // min(12, 16) = 12. The financial category keeps up to four tail characters even when reveal is
  // 0.
  const std::uint64_t head = std::min<std::uint64_t>(n / 4, reveal);
  std::uint64_t tail = 0;
  if (category == "financial") {
    tail = std::min<std::uint64_t>(n / 4, 4);
  } else if (reveal > 0 && n >= 16) {
    tail = std::min<std::uint64_t>(n / 5, 4);
  }
  // Stars are capped at kMaxStars, so long values do not show their true length. Because head and
  // tail are each at most n/4, n - head - tail stays positive.
  const std::uint64_t stars = std::min(n - head - tail, kMaxStars);
  std::string out(value.substr(0, unicode::byte_offset_of_char(value, head)));
  out.append(stars, '*');
  if (tail > 0) {
    out.append(value.substr(unicode::byte_offset_of_last_chars(value, tail)));
  }
  return out;
}

std::string mask_prefix(std::uint64_t reveal, Severity severity, std::string_view value,
                        std::uint64_t n) {
  const bool info = severity == Severity::info;
  // Info severity may reveal the whole value; other severities reveal at most half. For example,
  // info with n = 5 and reveal = 10 shows all 5 characters and no stars.
  const std::uint64_t head = std::min<std::uint64_t>(reveal, info ? n : n / 2);
  std::string out(value.substr(0, unicode::byte_offset_of_char(value, head)));
  if (head < n) {
    const std::uint64_t hidden = n - head;
    // Non-info masks add eight stars however much is hidden: n = 6 and reveal = 4 show 3
    // characters and then 8 stars. Info masks add one star per hidden character, up to eight.
    out.append(info ? std::min<std::uint64_t>(hidden, 8) : 8, '*');
  }
  return out;
}

bool is_label_char(char ch) {
  return (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == ' ';
}

std::uint64_t count_words(std::string_view value) {
  std::uint64_t words = 0;
  bool in_word = false;
  for (std::size_t pos = 0; pos < value.size();) {
    // A run of white space ends a word only once, so "a  b" counts 2.
    const bool space = unicode::is_white_space(unicode::decode_next(value, pos));
    if (!space && !in_word) {
      ++words;
    }
    in_word = !space;
  }
  return words;
}

std::string mask_label(std::string_view value, std::uint64_t n) {
  // A value that opens like a PEM block keeps its label, for example "-----BEGIN RSA PRIVATE
  // KEY----- [redacted, 1700 chars]". Labels over 48 bytes, or with characters other than
  // capitals, digits and spaces, fall through to the checks below.
  if (value.size() >= kBlockOpening.size() && value.starts_with(kBlockOpening)) {
    const std::string_view rest = value.substr(kBlockOpening.size());
    const auto dashes = rest.find(kDashes);
    if (dashes != std::string_view::npos) {
      const std::string_view label = rest.substr(0, dashes);
      if (label.size() <= kMaxLabelBytes &&
          std::all_of(label.begin(), label.end(), is_label_char)) {
        std::string out(kBlockOpening);
        out.append(label).append(kDashes).append(" ").append(chars_redacted(n));
        return out;
      }
    }
  }
  // Six or more words are summarised by word count, so a 12-word phrase gives "[redacted, 12
  // words]"; fewer words give a character count.
  const std::uint64_t words = count_words(value);
  if (words >= 6) {
    return "[redacted, " + std::to_string(words) + " words]";
  }
  return chars_redacted(n);
}

}  // namespace

std::string mask_secret(MaskStyle style, std::uint64_t reveal, Severity severity,
                        std::string_view category, std::string_view value) {
  const std::uint64_t n = unicode::count_chars(value);
  switch (style) {
    case MaskStyle::edges:
      return mask_edges(reveal, category, value, n);
    case MaskStyle::prefix:
      return mask_prefix(reveal, severity, value, n);
    case MaskStyle::label:
      return mask_label(value, n);
  }
  return mask_all_stars();
}

std::string mask_all_stars() { return std::string(kShortMask); }

SecretIdentity identify_secret(const CompiledRule& rule, const FingerprintKey& key,
                               std::string_view secret) {
  // The mask and the length come from the value as found, while the fingerprint uses the trimmed
  // value. The same value with or without surrounding white space therefore shares a fingerprint.
  return SecretIdentity{
      mask_secret(rule.mask, rule.reveal, rule.severity, rule.category, secret),
      unicode::count_chars(secret),
      compute_fingerprint(key, unicode::trim_white_space(secret)),
  };
}

}  // namespace qvn
