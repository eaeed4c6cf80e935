// Texts with characters above U+007F read as ASCII by programs made for ASCII texts.
//
// The gate's passes are built over the rules' ASCII forms, whose classes keep only their ASCII
// members, and are only exact on texts without a byte above 0x7F. A proxy of a text writes each
// character above U+007F as one ASCII byte that every class of those forms holds whenever the
// full form of that class holds the character: then wherever a full form matches the text, its
// ASCII form (without word boundaries, which see non-ASCII characters as non-word characters)
// matches the proxy, at the same characters. The proxy may match more; it never matches less.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qvn {

// A class or a literal of a pattern that holds characters above U+007F in the full form (case
// folding included): those characters, as ascending disjoint ranges, and the ASCII bytes that
// its ASCII form holds.
struct WideClass {
  std::vector<std::pair<char32_t, char32_t>> wide;
  std::bitset<128> narrow;

  friend bool operator==(const WideClass&, const WideClass&) = default;
};

// The proxy byte of each range of characters [lo, hi] above U+007F.
struct ProxyRange {
  char32_t lo = 0;
  char32_t hi = 0;
  std::uint8_t byte = 0;
};

// Writes proxies of texts. Immutable; share it across threads.
class CharProxy {
 public:
  // Characters outside `ranges` (ascending, disjoint) have no proxy.
  explicit CharProxy(std::vector<ProxyRange> ranges);

  // Sets `out` to the proxy of `text`: its ASCII bytes as they are, every other character as
  // its proxy byte. False (and `out` unspecified) when the text is not valid UTF-8 or holds a
  // character without a proxy.
  bool write(std::string_view text, std::string& out) const;

  const std::vector<ProxyRange>& ranges() const { return ranges_; }

 private:
  std::vector<ProxyRange> ranges_;
  // The proxy of each character below U+10000 (0: none), the others by search of ranges_.
  std::vector<std::uint8_t> bmp_;
};

// Proxy tables for several patterns: pattern p is served by tables[table_of[p]], or by none
// when table_of[p] is -1.
struct CharProxies {
  std::vector<CharProxy> tables;
  std::vector<std::int32_t> table_of;
};

// Proxy tables for patterns given by their wide classes (null: a pattern no table serves). A
// table serves a pattern when each character above U+007F has a byte there that every wide
// class of the pattern holding the character holds. Patterns disagree (one's \w wants a letter
// for "é", another's [^A-Za-z0-9_] anything but), so there are a few tables.
CharProxies char_proxies_for(const std::vector<const std::vector<WideClass>*>& patterns);

}  // namespace qvn
