#include "rules/anchor_scan.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cstring>
#include <limits>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

namespace qvn {
namespace {

constexpr std::size_t kUnbounded = std::numeric_limits<std::size_t>::max();
// The most bytes of an anchor a scan looks for first (the rarest of them), the share of
// positions below which it stops adding more, and the most distinct byte ranges among them.
constexpr std::size_t kMaxTriggerBytes = AnchorScan::kTriggerBytes;
constexpr double kRareEnough = 1e-6;
constexpr std::size_t kMaxMasks = 8;  // as many as AnchorScan::fill_masks fills
// The most distinct (range, place) pairs among the bytes looked for, and the most anchors: the
// scan's work on every 64 bytes grows with both.
constexpr std::size_t kMaxTerms = 32;
constexpr std::size_t kMaxEntries = 64;
// Windows this close together are searched as one: each search has a fixed cost.
constexpr std::size_t kMergeGap = 32;
// Past this many occurrences of anchors, and one more per this many bytes of the text, the
// whole text is searched instead.
constexpr std::size_t kMostWindows = 64;
constexpr std::size_t kBytesPerWindow = 32;
// The most first bytes of a match a search for where matches start looks for at once, and the
// largest share of places where they may occur (past it, the engine's own search is as quick).
constexpr std::size_t kMaxStartBytes = 3;
constexpr double kMostStartShare = 1.0 / 64;

std::size_t sum(std::size_t a, std::size_t b) {
  return (a == kUnbounded || b == kUnbounded || a > kUnbounded - b) ? kUnbounded : a + b;
}

// The byte range a scan looks for instead of the bytes of `c`, if any: the digits, upper- or
// lower-case letters when they hold `c` (so that few ranges serve every anchor), else `c` itself
// when it is one byte or one range.
std::optional<std::pair<std::uint8_t, std::uint8_t>> scan_range(const ByteClass& c) {
  std::size_t lo = 128, hi = 0;
  for (std::size_t b = 0; b < 128; ++b) {
    if (!c[b]) continue;
    lo = std::min(lo, b);
    hi = std::max(hi, b);
  }
  if (lo > hi) return std::nullopt;
  for (const auto& [a, z] : {std::pair{'0', '9'}, std::pair{'A', 'Z'}, std::pair{'a', 'z'}}) {
    if (lo >= static_cast<std::size_t>(a) && hi <= static_cast<std::size_t>(z)) {
      return std::make_pair(static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(z));
    }
  }
  if (hi - lo + 1 == c.count()) {
    return std::make_pair(static_cast<std::uint8_t>(lo), static_cast<std::uint8_t>(hi));
  }
  return std::nullopt;
}

ByteClass range_class(std::uint8_t lo, std::uint8_t hi) {
  ByteClass c;
  for (std::size_t b = lo; b <= hi; ++b) c.set(b);
  return c;
}

// masks[m] = bit k set for each of the 64 bytes at `block` within ranges[m], for `count` ranges
// (at most kMaxMasks).
void fill_masks_plain(const unsigned char* block,
                      const std::pair<std::uint8_t, std::uint8_t>* ranges, std::size_t count,
                      std::uint64_t* masks) {
#if defined(__SSE2__)
  const __m128i v[4] = {
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(block)),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16)),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 32)),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 48)),
  };
  for (std::size_t m = 0; m < count; ++m) {
    const auto [lo, hi] = ranges[m];
    const __m128i low = _mm_set1_epi8(static_cast<char>(lo));
    const __m128i span = _mm_set1_epi8(static_cast<char>(hi - lo));
    std::uint64_t bits = 0;
    for (int k = 0; k < 4; ++k) {
      // Within [lo, hi]: the byte less lo, wrapped, is at most hi - lo.
      const __m128i in = lo == hi ? _mm_cmpeq_epi8(v[k], low)
                                  : _mm_cmpeq_epi8(_mm_subs_epu8(_mm_sub_epi8(v[k], low), span),
                                                   _mm_setzero_si128());
      bits |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(in)))
              << (16 * k);
    }
    masks[m] = bits;
  }
#else
  for (std::size_t m = 0; m < count; ++m) {
    std::uint64_t bits = 0;
    for (std::size_t k = 0; k < 64; ++k) {
      if (block[k] >= ranges[m].first && block[k] <= ranges[m].second) {
        bits |= std::uint64_t{1} << k;
      }
    }
    masks[m] = bits;
  }
#endif
}

#if defined(__GNUC__) && defined(__x86_64__)
#define QVN_HAVE_AVX2_PATH 1
// The same as fill_masks_plain, 32 bytes at a time, for processors with AVX2.
__attribute__((target("avx2"))) void fill_masks_avx2(
    const unsigned char* block, const std::pair<std::uint8_t, std::uint8_t>* ranges,
    std::size_t count, std::uint64_t* masks) {
  const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block));
  const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 32));
  for (std::size_t m = 0; m < count; ++m) {
    const auto [lo, hi] = ranges[m];
    const __m256i low = _mm256_set1_epi8(static_cast<char>(lo));
    const __m256i span = _mm256_set1_epi8(static_cast<char>(hi - lo));
    __m256i in_a;
    __m256i in_b;
    if (lo == hi) {
      in_a = _mm256_cmpeq_epi8(a, low);
      in_b = _mm256_cmpeq_epi8(b, low);
    } else {
      // Within [lo, hi]: the byte less lo, wrapped, is at most hi - lo.
      in_a = _mm256_cmpeq_epi8(_mm256_subs_epu8(_mm256_sub_epi8(a, low), span),
                               _mm256_setzero_si256());
      in_b = _mm256_cmpeq_epi8(_mm256_subs_epu8(_mm256_sub_epi8(b, low), span),
                               _mm256_setzero_si256());
    }
    masks[m] = static_cast<std::uint32_t>(_mm256_movemask_epi8(in_a)) |
               static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(in_b)))
                   << 32;
  }
}

bool have_avx2() {
  static const bool have = __builtin_cpu_supports("avx2");
  return have;
}
#endif

// The 64 bytes of `text` from `at`: in place, or copied into `padded` with zeros past the
// text's end when fewer are left.
const unsigned char* block_at(std::string_view text, std::size_t at, unsigned char (&padded)[64]) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  if (at + 64 <= text.size()) return bytes + at;
  std::memset(padded, 0, sizeof padded);
  if (at < text.size()) std::memcpy(padded, bytes + at, text.size() - at);
  return padded;
}

}  // namespace

std::optional<MatchStarts> MatchStarts::of(const std::vector<ByteClass>& prefix) {
  MatchStarts starts;
  double share = 1;
  for (std::size_t k = 0; k < prefix.size() && k < kMaxStartBytes; ++k) {
    // The class as its runs of consecutive bytes.
    std::vector<std::pair<std::uint8_t, std::uint8_t>> runs;
    for (std::size_t b = 0; b < 128; ++b) {
      if (!prefix[k][b]) continue;
      if (!runs.empty() && runs.back().second + 1u == b) {
        runs.back().second = static_cast<std::uint8_t>(b);
      } else {
        runs.emplace_back(static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(b));
      }
    }
    if (starts.ranges_.size() + runs.size() > kMaxMasks) break;
    for (const auto& r : runs) {
      starts.ranges_.push_back(r);
      starts.place_.push_back(static_cast<std::uint8_t>(k));
    }
    share *= byte_class_share(prefix[k]);
  }
  if (starts.ranges_.empty() || share > kMostStartShare) return std::nullopt;
  starts.prefix_ = prefix;
  return starts;
}

std::size_t MatchStarts::next(std::string_view text, std::size_t from) const {
  const std::size_t n = text.size();
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  std::array<std::uint64_t, kMaxMasks> masks{};
  for (std::size_t i = from; i < n; i += 64) {
    // Bit j: the bytes from i + j may start the prefix, as far as its first bytes tell.
    std::uint64_t maybe = n - i >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << (n - i)) - 1;
    std::size_t r = 0;
    while (r < ranges_.size() && maybe != 0) {
      // The ranges of one place, over the 64 bytes from i + place.
      const std::size_t place = place_[r];
      std::size_t end = r;
      while (end < ranges_.size() && place_[end] == place) ++end;
      unsigned char padded[64];
      byte_range_masks(block_at(text, i + place, padded), &ranges_[r], end - r, masks.data(), true);
      std::uint64_t in = 0;
      for (std::size_t m = 0; m < end - r; ++m) in |= masks[m];
      maybe &= in;
      r = end;
    }
    while (maybe != 0) {
      const std::size_t at = i + static_cast<std::size_t>(std::countr_zero(maybe));
      maybe &= maybe - 1;
      if (at + prefix_.size() > n) return n;
      bool whole = true;
      for (std::size_t k = 0; k < prefix_.size() && whole; ++k) {
        const unsigned char b = bytes[at + k];
        whole = b < 0x80 && prefix_[k][b];
      }
      if (whole) return at;
    }
  }
  return n;
}

AnchorScan::AnchorScan(const std::vector<Anchor>& anchors) { whole_ = !add(anchors); }

bool AnchorScan::add(const std::vector<Anchor>& anchors) {
  if (entries_.size() + anchors.size() > kMaxEntries) return false;
  // Changed on copies, kept only when every anchor fits.
  auto masks = masks_;
  auto terms = terms_;
  auto entries = entries_;
  auto triggers = triggers_;
  for (const Anchor& a : anchors) {
    // The rarest of the bytes a scan can look for, up to kMaxTriggerBytes of them, within the
    // 64 bytes a scan sees past a position.
    std::vector<std::pair<double, std::size_t>> usable;
    for (std::size_t k = 0; k < a.classes.size() && k < 64; ++k) {
      if (const auto r = scan_range(a.classes[k])) {
        usable.emplace_back(byte_class_share(range_class(r->first, r->second)), k);
      }
    }
    if (usable.empty()) return false;
    std::sort(usable.begin(), usable.end());
    // An anchor of a few bytes, each of one range (six digits), is looked for whole: then the
    // bytes looked for are the occurrence, and none is read again.
    const bool whole = a.classes.size() <= kMaxTriggerBytes && usable.size() == a.classes.size() &&
                       std::all_of(a.classes.begin(), a.classes.end(), [](const ByteClass& c) {
                         const auto r = scan_range(c);
                         return r && range_class(r->first, r->second) == c;
                       });
    double share = 1;
    Trigger trigger;
    for (const auto& [s, k] : usable) {
      if (trigger.count == kMaxTriggerBytes || (share < kRareEnough && !whole)) break;
      share *= s;
      const auto r = *scan_range(a.classes[k]);
      const auto m =
          static_cast<std::size_t>(std::find(masks.begin(), masks.end(), r) - masks.begin());
      if (m == masks.size()) {
        if (masks.size() == kMaxMasks) return false;
        masks.push_back(r);
      }
      const Term term{static_cast<std::uint8_t>(m), static_cast<std::uint8_t>(k)};
      std::size_t t = 0;
      while (t < terms.size() && (terms[t].mask != term.mask || terms[t].place != term.place)) ++t;
      if (t == terms.size()) {
        if (terms.size() == kMaxTerms) return false;
        terms.push_back(term);
      }
      trigger.terms[trigger.count++] = term;
    }
    entries.push_back(Entry{a.classes, a.before, a.after, whole});
    triggers.push_back(trigger);
  }
  masks_ = std::move(masks);
  terms_ = std::move(terms);
  entries_ = std::move(entries);
  triggers_ = std::move(triggers);
  return true;
}

bool AnchorScan::check(const Entry& e, std::string_view text, std::size_t start,
                       std::vector<TextWindow>& out) const {
  const std::size_t len = e.classes.size();
  if (start + len > text.size()) return false;  // the trigger bytes were found; the rest may not be
  for (std::size_t k = 0; k < len && !e.found_whole; ++k) {
    const auto b = static_cast<unsigned char>(text[start + k]);
    if (b >= 0x80 || !e.classes[k][b]) return false;
  }
  const std::size_t begin = start > e.before ? start - e.before - 1 : 0;
  const std::size_t end = std::min(text.size(), sum(sum(start + len, e.after), 1));
  // The occurrences of one anchor come in order, often many in a row (a run of digits): one
  // that the merge at the end would join to the window before is joined now.
  if (!out.empty() && begin >= out.back().begin && begin <= out.back().end + kMergeGap) {
    out.back().end = std::max(out.back().end, end);
  } else {
    out.push_back(TextWindow{begin, end});
  }
  return true;
}

void byte_range_masks(const unsigned char* block,
                      const std::pair<std::uint8_t, std::uint8_t>* ranges, std::size_t count,
                      std::uint64_t* masks, bool wide) {
#if defined(QVN_HAVE_AVX2_PATH)
  if (wide && have_avx2()) return fill_masks_avx2(block, ranges, count, masks);
#else
  (void)wide;
#endif
  fill_masks_plain(block, ranges, count, masks);
}

void AnchorScan::fill_masks(std::string_view text, std::size_t at,
                            std::array<std::uint64_t, 8>& masks) const {
  const std::size_t have = at < text.size() ? std::min<std::size_t>(64, text.size() - at) : 0;
  if (have == 0) {
    masks.fill(0);
    return;
  }
  unsigned char padded[64];
  byte_range_masks(block_at(text, at, padded), masks_.data(), masks_.size(), masks.data(), true);
  if (have < 64) {
    for (std::uint64_t& m : masks) m &= (std::uint64_t{1} << have) - 1;
  }
}

void AnchorScan::windows(std::string_view text, std::vector<TextWindow>& out) const {
  out.clear();
  const std::size_t n = text.size();
  if (n == 0) return;
  if (whole_) {
    out.push_back(TextWindow{0, n});
    return;
  }
  // Masks of 64 bytes at a time, with those of the next 64 for anchors that reach into them.
  std::array<std::uint64_t, kMaxMasks> masks{};
  std::array<std::uint64_t, kMaxMasks> next{};
  std::size_t occurrences = 0;
  fill_masks(text, 0, masks);
  for (std::size_t i = 0; i < n; i += 64) {
    fill_masks(text, i + 64, next);
    // Bit j: the byte at i + j + place is in the range of the term's mask.
    const auto bits = [&](Term t) {
      return t.place == 0 ? masks[t.mask]
                          : (masks[t.mask] >> t.place) | (next[t.mask] << (64 - t.place));
    };
    for (std::size_t k = 0; k < triggers_.size(); ++k) {
      // The rarest byte first: most blocks hold none, and the others are not looked at.
      const Trigger& trigger = triggers_[k];
      std::uint64_t hits = bits(trigger.terms[0]);
      for (std::size_t q = 1; q < trigger.count && hits != 0; ++q) {
        hits &= bits(trigger.terms[q]);
      }
      while (hits != 0) {
        const auto j = static_cast<std::size_t>(std::countr_zero(hits));
        hits &= hits - 1;
        if (check(entries_[k], text, i + j, out)) ++occurrences;
      }
    }
    masks = next;
    // So many occurrences that the windows would cover the text anyway: it is one window, and
    // their list never grows beyond a fraction of the text.
    if (occurrences > kMostWindows + n / kBytesPerWindow) {
      out.assign(1, TextWindow{0, n});
      return;
    }
  }
  if (out.empty()) return;
  std::sort(out.begin(), out.end(),
            [](const TextWindow& a, const TextWindow& b) { return a.begin < b.begin; });
  std::size_t kept = 0;
  for (std::size_t k = 1; k < out.size(); ++k) {
    if (out[k].begin <= out[kept].end + kMergeGap) {
      out[kept].end = std::max(out[kept].end, out[k].end);
    } else {
      out[++kept] = out[k];
    }
  }
  out.resize(kept + 1);
}

}  // namespace qvn
