#include "rules/char_proxy.hpp"

#include <unicode/uniset.h>

#include <algorithm>
#include <array>
#include <utility>

#include "base/utf8.hpp"

namespace qvn {

CharProxy::CharProxy(std::vector<ProxyRange> ranges) : ranges_(std::move(ranges)), bmp_(0x10000) {
  for (const ProxyRange& r : ranges_) {
    for (char32_t c = r.lo; c <= r.hi && c < 0x10000; ++c) bmp_[c] = r.byte;
  }
}

bool CharProxy::write(std::string_view text, std::string& out) const {
  out.clear();
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t plain = ascii_prefix_length(text.substr(at));
    out.append(text.substr(at, plain));
    at += plain;
    if (at == text.size()) break;
    const Utf8Unit unit = next_utf8_unit(text, at);
    if (!unit.valid) return false;
    std::uint8_t byte = 0;
    if (unit.code_point < 0x10000) {
      byte = bmp_[unit.code_point];
    } else {
      const auto it = std::upper_bound(ranges_.begin(), ranges_.end(), unit.code_point,
                                       [](char32_t c, const ProxyRange& r) { return c < r.lo; });
      if (it != ranges_.begin() && unit.code_point <= std::prev(it)->hi) byte = std::prev(it)->byte;
    }
    if (byte == 0) return false;
    out += static_cast<char>(byte);
    at += unit.length;
  }
  return true;
}

namespace {

using Set = icu::UnicodeSet;

}  // namespace

CharProxies char_proxies_for(const std::vector<const std::vector<WideClass>*>& patterns) {
  constexpr std::size_t kMostTables = 4;
  // Each pattern's wide classes as sets.
  struct Note {
    Set wide;
    std::bitset<128> narrow;
  };
  std::vector<std::vector<Note>> notes(patterns.size());
  for (std::size_t p = 0; p < patterns.size(); ++p) {
    if (patterns[p] == nullptr) continue;
    for (const WideClass& c : *patterns[p]) {
      Note n;
      for (const auto& [lo, hi] : c.wide)
        n.wide.add(static_cast<UChar32>(lo), static_cast<UChar32>(hi));
      n.narrow = c.narrow;
      notes[p].push_back(std::move(n));
    }
  }
  // The characters above U+007F in parts that no class tells apart.
  std::vector<Set> parts(1, Set(0x80, 0x10FFFF));
  parts[0].remove(0xD800, 0xDFFF);
  std::vector<const Set*> distinct;
  for (const auto& of_pattern : notes) {
    for (const Note& n : of_pattern) {
      if (std::any_of(distinct.begin(), distinct.end(),
                      [&](const Set* d) { return *d == n.wide; })) {
        continue;
      }
      distinct.push_back(&n.wide);
      std::vector<Set> split;
      for (const Set& part : parts) {
        Set in = part;
        in.retainAll(n.wide);
        Set out = part;
        out.removeAll(n.wide);
        if (!in.isEmpty()) split.push_back(std::move(in));
        if (!out.isEmpty()) split.push_back(std::move(out));
      }
      parts = std::move(split);
    }
  }
  // The bytes each pattern allows for each part: those every class of it holding the part holds
  // in its ASCII form. No control byte (a line end would change where ^ and $ match; the
  // others are left out with it).
  std::bitset<128> any_byte;
  for (std::size_t b = 0x20; b < 0x80; ++b) any_byte.set(b);
  std::vector<std::vector<std::bitset<128>>> allowed(
      patterns.size(), std::vector<std::bitset<128>>(parts.size(), any_byte));
  for (std::size_t p = 0; p < patterns.size(); ++p) {
    for (const Note& n : notes[p]) {
      for (std::size_t q = 0; q < parts.size(); ++q) {
        if (n.wide.contains(parts[q].getRangeStart(0))) allowed[p][q] &= n.narrow;
      }
    }
  }
  // Tables one after another, each serving as many of the patterns left as it can. A table is
  // grown from one pattern it must serve: each part of the characters texts often hold gets the
  // byte, of those that pattern allows, that most patterns left allow (first the bytes the rules
  // rarely name), or none when the pattern allows none (it holds the part in classes that
  // disagree); any other part gets a byte only when every pattern left allows it. A text with a
  // character of a part without a byte has no proxy in that table.
  static constexpr std::string_view kPreferred = "\x7f~`^|QXZJqxzj";
  std::vector<std::size_t> order;
  for (const char b : kPreferred) order.push_back(static_cast<unsigned char>(b));
  for (std::size_t b = 0x20; b < 0x80; ++b) {
    if (kPreferred.find(static_cast<char>(b)) == std::string_view::npos) order.push_back(b);
  }
  CharProxies out;
  out.table_of.assign(patterns.size(), -1);
  std::vector<std::size_t> left;
  for (std::size_t p = 0; p < patterns.size(); ++p) {
    if (patterns[p] != nullptr) left.push_back(p);
  }
  // Letters and digits of many scripts, typographic punctuation, arrows, symbols, box drawing,
  // no-break spaces, emoji.
  static constexpr char32_t kCommon[] = {
      0xE9,   0xFC,   0xDF,   0xF1,   0xE7,   0xC9,   0x153,   0x119,  0x3B1,  0x44F,  0x416,
      0x5D0,  0x639,  0x669,  0x967,  0x4E2D, 0x65E5, 0x30A2,  0x3042, 0xD55C, 0xB0,   0xB1,
      0xD7,   0xA0,   0x202F, 0x2019, 0x201C, 0x2014, 0x2013,  0x2026, 0x2022, 0xB7,   0x2192,
      0x2190, 0x21D2, 0x2713, 0x2717, 0x2714, 0x2715, 0x2501,  0x2502, 0x251C, 0x2514, 0x2500,
      0x20AC, 0xA3,   0x2264, 0x2265, 0x3002, 0xFF0C, 0x1F680, 0x2705, 0x274C, 0x1F600};
  std::vector<bool> common(parts.size(), false);
  for (std::size_t q = 0; q < parts.size(); ++q) {
    for (const char32_t c : kCommon)
      common[q] = common[q] || parts[q].contains(static_cast<UChar32>(c));
  }
  const auto serves = [&](const std::vector<std::uint8_t>& byte, std::size_t p) {
    for (std::size_t q = 0; q < parts.size(); ++q) {
      if (byte[q] != 0 && !allowed[p][q][byte[q]]) return false;
    }
    return true;
  };
  while (!left.empty() && out.tables.size() < kMostTables) {
    // How many of the patterns left allow each byte for each part.
    std::vector<std::array<std::size_t, 128>> allowing(parts.size());
    for (std::size_t q = 0; q < parts.size(); ++q) {
      allowing[q].fill(0);
      for (const std::size_t p : left) {
        for (const std::size_t b : order) allowing[q][b] += allowed[p][q][b] ? 1 : 0;
      }
    }
    std::vector<std::uint8_t> best;
    std::size_t best_count = 0;
    for (const std::size_t seed : left) {
      std::vector<std::uint8_t> byte(parts.size(), 0);
      for (std::size_t q = 0; q < parts.size(); ++q) {
        std::size_t most = common[q] ? 0 : left.size() - 1;
        for (const std::size_t b : order) {
          if (!allowed[seed][q][b]) continue;
          const std::size_t n = allowing[q][b];
          if (n > most) {
            most = n;
            byte[q] = static_cast<std::uint8_t>(b);
          }
        }
      }
      std::size_t count = 0;
      for (const std::size_t p : left) count += serves(byte, p) ? 1 : 0;
      if (count > best_count) {
        best_count = count;
        best = std::move(byte);
      }
    }
    const auto table = static_cast<std::int32_t>(out.tables.size());
    std::erase_if(left, [&](std::size_t p) {
      if (!serves(best, p)) return false;
      out.table_of[p] = table;
      return true;
    });
    std::vector<ProxyRange> ranges;
    for (std::size_t q = 0; q < parts.size(); ++q) {
      if (best[q] == 0) continue;
      for (int32_t r = 0; r < parts[q].getRangeCount(); ++r) {
        ranges.push_back({static_cast<char32_t>(parts[q].getRangeStart(r)),
                          static_cast<char32_t>(parts[q].getRangeEnd(r)), best[q]});
      }
    }
    std::sort(ranges.begin(), ranges.end(),
              [](const ProxyRange& a, const ProxyRange& b) { return a.lo < b.lo; });
    out.tables.emplace_back(std::move(ranges));
  }
  return out;
}

}  // namespace qvn
