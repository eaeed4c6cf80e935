#include "rules/regex_forms.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

namespace qvn {
namespace {

// The end of the escape at t[at] ("\\"), or npos when it is cut short.
std::size_t escape_end(std::string_view t, std::size_t at) {
  if (at + 1 >= t.size()) return std::string_view::npos;
  const char c = t[at + 1];
  if ((c == 'x' || c == 'p' || c == 'P') && at + 2 < t.size() && t[at + 2] == '{') {
    const std::size_t close = t.find('}', at + 2);
    return close == std::string_view::npos ? close : close + 1;
  }
  if (c == 'x') return std::min(at + 4, t.size());
  return at + 2;
}

// The end of the class at t[at] ("["), or npos when it is cut short or nests a class.
std::size_t class_end(std::string_view t, std::size_t at) {
  std::size_t j = at + 1;
  if (j < t.size() && t[j] == '^') ++j;
  if (j < t.size() && t[j] == ']') return std::string_view::npos;  // "]" as a member: not read
  while (j < t.size() && t[j] != ']') {
    if (t[j] == '[') return std::string_view::npos;
    j = t[j] == '\\' ? escape_end(t, j) : j + 1;
    if (j == std::string_view::npos) return j;
  }
  return j < t.size() ? j + 1 : std::string_view::npos;
}

// The end of the piece of an RE2 text at t[at]: an escape, a class, or one byte; npos when it
// is cut short.
std::size_t piece_end(std::string_view t, std::size_t at) {
  if (t[at] == '\\') return escape_end(t, at);
  if (t[at] == '[') return class_end(t, at);
  return at + 1;
}

// A group of flags, "(?flags)" or "(?flags:", as read.
struct FlagGroup {
  std::size_t close = 0;   // where its ")" or ":" stands
  bool alone = false;      // "(?flags)": its flags hold for the rest of the enclosing group
  bool multiline = false;  // it sets m
  bool ungreedy = false;   // it names U
};

// Reads the group of flags whose "(?" stands at t[at]; none for any other group (a named one).
std::optional<FlagGroup> flag_group(std::string_view t, std::size_t at) {
  FlagGroup g;
  bool clearing = false;
  std::size_t j = at + 2;
  for (; j < t.size() && t[j] != '\0' && std::strchr("imsU-", t[j]) != nullptr; ++j) {
    clearing = clearing || t[j] == '-';
    g.multiline = g.multiline || (t[j] == 'm' && !clearing);
    g.ungreedy = g.ungreedy || t[j] == 'U';
  }
  if (j >= t.size() || (t[j] != ':' && t[j] != ')')) return std::nullopt;
  g.close = j;
  g.alone = t[j] == ')';
  return g;
}

// A "{m,n}" as read: where it ends, m and n.
struct BoundedCount {
  std::size_t end = 0;
  std::size_t min = 0;
  std::size_t max = 0;
};

// Reads a "{m,n}" at t[at]; none for anything else.
std::optional<BoundedCount> bounded_count(std::string_view t, std::size_t at) {
  if (at >= t.size() || t[at] != '{') return std::nullopt;
  const std::size_t close = t.find('}', at);
  if (close == std::string_view::npos) return std::nullopt;
  const std::string_view body = t.substr(at + 1, close - at - 1);
  const std::size_t comma = body.find(',');
  const auto digits = [](std::string_view d) {
    return !d.empty() && d.size() <= 6 &&
           std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (comma == std::string_view::npos || !digits(body.substr(0, comma)) ||
      !digits(body.substr(comma + 1))) {
    return std::nullopt;
  }
  return BoundedCount{close + 1, std::stoul(std::string(body.substr(0, comma))),
                      std::stoul(std::string(body.substr(comma + 1)))};
}

}  // namespace

std::string capturing_branches(std::string_view t) {
  // The top-level branches, each with whether it holds a capture group and its flag groups
  // (which reach past the end of their branch into the next ones).
  struct Branch {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool captures = false;
    std::string flags;
  };
  std::vector<Branch> branches(1);
  int depth = 0;
  std::size_t i = 0;
  while (i < t.size()) {
    const char c = t[i];
    std::size_t next = piece_end(t, i);
    if (c == '(') {
      const bool plain = i + 1 >= t.size() || t[i + 1] != '?';
      const bool named = !plain && i + 2 < t.size() && (t[i + 2] == 'P' || t[i + 2] == '<');
      branches.back().captures = branches.back().captures || plain || named;
      const auto flags = plain || named ? std::nullopt : flag_group(t, i);
      if (flags && flags->alone) {
        if (depth == 0) branches.back().flags.append(t.substr(i, flags->close + 1 - i));
        next = flags->close + 1;
      } else {
        ++depth;
      }
    } else if (c == ')') {
      if (--depth < 0) return std::string(t);
    } else if (c == '|' && depth == 0) {
      branches.back().end = i;
      branches.push_back(Branch{i + 1, 0, false, {}});
    }
    if (next == std::string_view::npos) return std::string(t);
    i = next;
  }
  branches.back().end = t.size();
  const auto kept =
      std::count_if(branches.begin(), branches.end(), [](const Branch& b) { return b.captures; });
  if (depth != 0 || kept == 0 || kept == static_cast<std::ptrdiff_t>(branches.size())) {
    return std::string(t);
  }
  std::string out;
  bool first = true;
  for (const Branch& b : branches) {
    if (!b.captures) {
      out.append(b.flags);
      continue;
    }
    if (!first) out.push_back('|');
    out.append(t.substr(b.begin, b.end - b.begin));
    first = false;
  }
  return out;
}

std::string gate_form(std::string_view t) {
  // Written both without line anchors and with them: which one stands is known at the end.
  std::string without;
  std::string with;
  without.reserve(t.size());
  with.reserve(t.size());
  bool multiline = false;
  std::size_t i = 0;
  while (i < t.size()) {
    const char c = t[i];
    const std::size_t next = piece_end(t, i);
    if (c == '(' && i + 1 < t.size() && t[i + 1] == '?') {
      const auto flags = flag_group(t, i);
      multiline = multiline || (flags && flags->multiline);
    }
    if (next == std::string_view::npos) return std::string(t);  // cut short: left as it is
    const std::string_view piece = t.substr(i, next - i);
    if (piece != "\\b" && piece != "\\B") {
      with.append(piece);
      if (c != '^' && c != '$') without.append(piece);
    }
    i = next;
  }
  return multiline ? without : with;
}

std::string screen_form(std::string_view t) {
  constexpr std::size_t kMostCount = 8;
  std::string out;
  out.reserve(t.size());
  std::size_t i = 0;
  while (i < t.size()) {
    const std::size_t next = piece_end(t, i);
    if (next == std::string_view::npos) return std::string(t);  // cut short: left as it is
    if (t[i] == '{') {
      // "{m,n}": the digits of m, a comma, the digits of n (read up to a bound), "}".
      std::size_t j = i + 1;
      while (j < t.size() && t[j] >= '0' && t[j] <= '9') ++j;
      const std::size_t comma = j;
      std::size_t k = comma + 1;
      std::size_t n = 0;
      for (; k < t.size() && t[k] >= '0' && t[k] <= '9'; ++k) {
        n = std::min<std::size_t>(10 * n + static_cast<std::size_t>(t[k] - '0'), 100000);
      }
      if (comma > i + 1 && comma < t.size() && t[comma] == ',' && k > comma + 1 && k < t.size() &&
          t[k] == '}' && n > kMostCount) {
        out.append(t.substr(i, comma + 1 - i));
        out.push_back('}');
        i = k + 1;
        continue;
      }
    }
    out.append(t.substr(i, next - i));
    i = next;
  }
  return out;
}

std::optional<LeanForm> lean_form(std::string_view t) {
  LeanForm lean;
  std::string& out = lean.text;
  out.reserve(t.size());
  std::size_t groups = 0;     // capturing groups opened so far
  bool group_opened = false;  // the last thing copied opened a capturing group
  std::size_t i = 0;
  while (i < t.size()) {
    const char c = t[i];
    if (c == '\\') {
      const std::size_t e = escape_end(t, i);
      if (e == std::string_view::npos) return std::nullopt;
      out.append(t.substr(i, e - i));
      i = e;
      group_opened = false;
      continue;
    }
    if (c == '(' && i + 1 < t.size() && t[i + 1] == '?') {
      // Only flag groups and groups without a number are read. With the U flag, greedy and
      // lazy swap, which the rewrite below does not allow for.
      const auto flags = flag_group(t, i);
      if (!flags || flags->ungreedy) return std::nullopt;
      out.append(t.substr(i, flags->close + 1 - i));
      i = flags->close + 1;
      group_opened = false;
      continue;
    }
    if (c == '[') {
      const std::size_t ce = class_end(t, i);
      if (ce == std::string_view::npos) return std::nullopt;
      const std::string_view cls = t.substr(i, ce - i);
      // C{m,n} then, after the group's ")" when it alone fills one, C* greedy.
      const auto rewritten = [&](bool grouped) -> std::optional<std::size_t> {
        const auto count = bounded_count(t, ce);
        if (!count) return std::nullopt;
        std::size_t r = count->end;
        if (grouped) {
          if (r >= t.size() || t[r] != ')') return std::nullopt;
          ++r;
        }
        if (t.substr(r, cls.size()) != cls || r + cls.size() >= t.size() ||
            t[r + cls.size()] != '*') {
          return std::nullopt;
        }
        const std::size_t after = r + cls.size() + 1;
        if (after < t.size() && std::strchr("?*+{", t[after]) != nullptr) return std::nullopt;
        out.append(cls);
        out.append("{" + std::to_string(count->min) + ",}");
        if (grouped) {
          out.push_back(')');
          // On a text without a byte above 0x7F the class takes one byte a time: the group
          // holds the first n bytes of the run the lean form's group holds.
          lean.cuts.emplace_back(groups, count->max);
        }
        return after;
      };
      std::optional<std::size_t> next;
      if (group_opened) next = rewritten(true);
      if (!next) next = rewritten(false);
      if (next) {
        i = *next;
      } else {
        out.append(cls);
        i = ce;
      }
      group_opened = false;
      continue;
    }
    out.push_back(c);
    group_opened = c == '(';
    if (group_opened) ++groups;
    ++i;
  }
  if (out.size() == t.size()) return std::nullopt;  // nothing rewritten
  return lean;
}

}  // namespace qvn
