#include "rules/rule_gate.hpp"

#include <hs/hs.h>
#include <re2/filtered_re2.h>
#include <re2/re2.h>

#if defined(__linux__)
#include <dlfcn.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <utility>

#include "rules/regex.hpp"

namespace qvn {
namespace {

// Each member is reported once per text (the gate only asks whether it matches at all), and a
// member that can match the empty text is reported rather than refused.
constexpr unsigned kMemberFlags = HS_FLAG_SINGLEMATCH | HS_FLAG_ALLOWEMPTY;
constexpr std::size_t kMinLiteralBytes = 2;
constexpr std::string_view kImageMagic = "qvn-rule-gate 1\n";
// The bounds of gate_can_take (the built-in rules need at most 264 and 268), and of the sums
// over a gate's members (the built-in gate's are about 4,300 and 4,700, which take the engine
// some 6 s): the engine's work for a gate is bounded whatever the patterns, and a rule file
// adds at most a few seconds to it.
constexpr std::uint64_t kMaxGateAnalysis = std::uint64_t{1} << 16;
constexpr std::uint64_t kMaxGateUnrolled = 320;
constexpr std::uint64_t kMaxGateTotalAnalysis = std::uint64_t{1} << 20;
constexpr std::uint64_t kMaxGateTotalUnrolled = 8192;
// The compiles of the whole database a gate may take when members fail in it.
constexpr int kMaxDatabaseCompiles = 3;

void put_u32(std::string& out, std::uint32_t v) {
  char bytes[4];
  std::memcpy(bytes, &v, 4);
  out.append(bytes, 4);
}

bool get_u32(std::string_view& in, std::uint32_t& v) {
  if (in.size() < 4) return false;
  std::memcpy(&v, in.data(), 4);
  in.remove_prefix(4);
  return true;
}

// The flags a member compiles with: as written, else in the engine's prefilter form (which may
// report more, never less); 0 when it takes neither.
unsigned member_flags(const std::string& pattern) {
  for (const unsigned flags : {kMemberFlags, kMemberFlags | HS_FLAG_PREFILTER}) {
    hs_expr_info_t* info = nullptr;
    hs_compile_error_t* error = nullptr;
    const hs_error_t rc = hs_expression_info(pattern.c_str(), flags, &info, &error);
    std::free(info);
    if (error != nullptr) hs_free_compile_error(error);
    if (rc == HS_SUCCESS) return flags;
  }
  return 0;
}

using ScanFunction = hs_error_t (*)(const hs_database_t*, const char*, unsigned, unsigned,
                                    hs_scratch_t*, match_event_handler, void*);

// Vectorscan 5.4.9's scan for processors with AVX-512 misses matches that its AVX2 scan of the
// same database finds, depending on where the text lies in memory: `phone-international` in
// "... call +44 20 5774 6943 today" for 21 of the 64 places of the text within a 64-byte line,
// `password-env-assignment` on "DB_PASSWD=Tr0ub4dor-x3" after a 72-byte line for 61 of them.
// The library's builds for many processors export the scan of each: where the processor has
// AVX2, the gate scans with that one, and compiles its databases for it (gate_platform).
ScanFunction scan_function() {
  static const ScanFunction scan = []() -> ScanFunction {
#if defined(__linux__) && defined(__x86_64__) && defined(__GNUC__)
    if (__builtin_cpu_supports("avx2")) {
      if (void* avx2 = dlsym(RTLD_DEFAULT, "avx2_hs_scan")) {
        return reinterpret_cast<ScanFunction>(avx2);
      }
    }
#endif
    return hs_scan;
  }();
  return scan;
}

// This processor, without its AVX-512 features: with a database compiled for them, the AVX2
// scan (see scan_function) fails on most texts; every scan reads this one.
hs_platform_info_t gate_platform() {
  hs_platform_info_t platform{};
  if (hs_populate_platform(&platform) != HS_SUCCESS) return hs_platform_info_t{};
  platform.cpu_features &=
      ~static_cast<unsigned long long>(HS_CPU_FEATURES_AVX512 | HS_CPU_FEATURES_AVX512VBMI);
  return platform;
}

int on_match(unsigned int id, unsigned long long /*from*/, unsigned long long /*to*/,
             unsigned int /*flags*/, void* context) {
  static_cast<std::vector<std::uint32_t>*>(context)->push_back(id);
  return 0;
}

}  // namespace

GateScratch::~GateScratch() {
  if (scratch_ != nullptr) hs_free_scratch(scratch_);
}

GateScratch::GateScratch(GateScratch&& other) noexcept
    : scratch_(std::exchange(other.scratch_, nullptr)),
      prepared_for_(std::exchange(other.prepared_for_, nullptr)) {}

GateScratch& GateScratch::operator=(GateScratch&& other) noexcept {
  if (this != &other) {
    if (scratch_ != nullptr) hs_free_scratch(scratch_);
    scratch_ = std::exchange(other.scratch_, nullptr);
    prepared_for_ = std::exchange(other.prepared_for_, nullptr);
  }
  return *this;
}

RuleGate::RuleGate(hs_database* db, std::vector<std::string> patterns, std::vector<bool> left_out)
    : db_(db), patterns_(std::move(patterns)), left_out_(std::move(left_out)) {}

RuleGate::~RuleGate() { hs_free_database(db_); }

std::shared_ptr<const RuleGate> RuleGate::compile(std::vector<std::string> patterns) {
  try {
    if (patterns.empty() || hs_valid_platform() != HS_SUCCESS) return nullptr;
    // What the engine compiles for each member: a wider form, which only lets it match more.
    // - Word boundaries make a member led by a literal a costlier automaton; without them, the
    //   pass over agent history takes a fifth less time, and the few texts it lets through
    //   besides are settled by the rules' own searches.
    // - Line anchors in multiline mode, after which the engine's AVX-512 scan was first seen to
    //   miss matches (see scan_function), are left out as well: a margin that costs nothing
    //   measurable.
    std::vector<std::string> forms(patterns.size());
    std::vector<unsigned> flags(patterns.size());
    std::vector<bool> left_out(patterns.size(), false);
    // A member whose compile would cost too much (see gate_cost) is left out before the
    // engine sees it, as are the members past the whole gate's budget.
    GateCost total;
    for (std::size_t i = 0; i < patterns.size(); ++i) {
      forms[i] = gate_form(patterns[i]);
      const GateCost cost = gate_cost(forms[i]);
      const GateCost with{total.analysis + cost.analysis, total.unrolled + cost.unrolled};
      const bool affordable = gate_can_take(cost) && with.analysis <= kMaxGateTotalAnalysis &&
                              with.unrolled <= kMaxGateTotalUnrolled;
      flags[i] = affordable && worth_gating(patterns[i]) ? member_flags(forms[i]) : 0;
      left_out[i] = flags[i] == 0;
      if (!left_out[i]) total = with;
    }
    // A pattern that passes on its own may still fail in the whole database (a resource limit
    // of the engine): it is then taken in its prefilter form, and left out if that fails too.
    // Each try compiles the whole database, so there are few: past them, there is no gate.
    const hs_platform_info_t platform = gate_platform();
    for (int attempt = 0; attempt < kMaxDatabaseCompiles; ++attempt) {
      std::vector<const char*> expressions;
      std::vector<unsigned> member_flags_in;
      std::vector<unsigned> ids;
      for (std::size_t i = 0; i < patterns.size(); ++i) {
        if (left_out[i]) continue;
        expressions.push_back(forms[i].c_str());
        member_flags_in.push_back(flags[i]);
        ids.push_back(static_cast<unsigned>(i));
      }
      if (expressions.empty()) return nullptr;
      hs_database_t* db = nullptr;
      hs_compile_error_t* error = nullptr;
      const hs_error_t rc = hs_compile_multi(expressions.data(), member_flags_in.data(), ids.data(),
                                             static_cast<unsigned>(expressions.size()),
                                             HS_MODE_BLOCK, &platform, &db, &error);
      if (rc == HS_SUCCESS) {
        return std::make_shared<const RuleGate>(db, std::move(patterns), std::move(left_out));
      }
      const int failed = error != nullptr ? error->expression : -1;
      if (error != nullptr) hs_free_compile_error(error);
      if (failed < 0 || static_cast<std::size_t>(failed) >= ids.size()) return nullptr;
      const unsigned member = ids[static_cast<std::size_t>(failed)];
      if ((flags[member] & HS_FLAG_PREFILTER) == 0) {
        flags[member] |= HS_FLAG_PREFILTER;
      } else {
        left_out[member] = true;
      }
    }
    return nullptr;
  } catch (const std::exception&) {
    return nullptr;
  }
}

std::shared_ptr<const RuleGate> RuleGate::load(std::string_view image) {
  try {
    if (!image.starts_with(kImageMagic)) return nullptr;
    image.remove_prefix(kImageMagic.size());
    std::uint32_t count = 0;
    if (!get_u32(image, count) || count > image.size()) return nullptr;
    std::vector<std::string> patterns;
    std::vector<bool> left_out;
    patterns.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      std::uint32_t length = 0;
      if (image.empty()) return nullptr;
      left_out.push_back(image.front() != 0);
      image.remove_prefix(1);
      if (!get_u32(image, length) || length > image.size()) return nullptr;
      patterns.emplace_back(image.substr(0, length));
      image.remove_prefix(length);
    }
    if (hs_valid_platform() != HS_SUCCESS) return nullptr;
    hs_database_t* db = nullptr;
    if (hs_deserialize_database(image.data(), image.size(), &db) != HS_SUCCESS) return nullptr;
    return std::make_shared<const RuleGate>(db, std::move(patterns), std::move(left_out));
  } catch (const std::exception&) {
    return nullptr;
  }
}

std::string RuleGate::image() const {
  std::string out(kImageMagic);
  put_u32(out, static_cast<std::uint32_t>(patterns_.size()));
  for (std::size_t i = 0; i < patterns_.size(); ++i) {
    out.push_back(left_out_[i] ? '\1' : '\0');
    put_u32(out, static_cast<std::uint32_t>(patterns_[i].size()));
    out.append(patterns_[i]);
  }
  char* bytes = nullptr;
  std::size_t length = 0;
  if (hs_serialize_database(db_, &bytes, &length) != HS_SUCCESS) return {};
  out.append(bytes, length);
  std::free(bytes);
  return out;
}

void RuleGate::match_ids(std::string_view text, GateScratch& scratch,
                         std::vector<std::uint32_t>& ids) const {
  ids.clear();
  // On any failure, every member that takes part is reported.
  const auto all = [&] {
    ids.clear();
    for (std::size_t m = 0; m < patterns_.size(); ++m) {
      if (!left_out_[m]) ids.push_back(static_cast<std::uint32_t>(m));
    }
  };
  if (scratch.prepared_for_ != this) {
    if (hs_alloc_scratch(db_, &scratch.scratch_) != HS_SUCCESS) return all();
    scratch.prepared_for_ = this;
  }
  static constexpr char kEmpty[] = "";
  const char* data = text.data() != nullptr ? text.data() : kEmpty;
  if (text.size() > std::numeric_limits<unsigned>::max()) return all();
  const auto length = static_cast<unsigned>(text.size());
  const ScanFunction scan = scan_function();
  hs_error_t rc = scan(db_, data, length, 0, scratch.scratch_, on_match, &ids);
  if (rc == HS_INVALID && hs_alloc_scratch(db_, &scratch.scratch_) == HS_SUCCESS) {
    // The scratch was made for an earlier gate at the same address: made again, it fits.
    ids.clear();
    rc = scan(db_, data, length, 0, scratch.scratch_, on_match, &ids);
  }
  if (rc != HS_SUCCESS) return all();
  // Each member is reported once (its matches after the first are not), in the order its first
  // match ends.
  std::sort(ids.begin(), ids.end());
}

void RuleGate::match(std::string_view text, GateScratch& scratch, std::vector<bool>& hits) const {
  std::vector<std::uint32_t> ids;
  match_ids(text, scratch, ids);
  hits.assign(patterns_.size(), false);
  for (const std::uint32_t m : ids) {
    if (m < hits.size()) hits[m] = true;
  }
}

namespace {

// Whether `ascii_pattern` could match a text that holds, of the pattern's literal atoms (lower
// case, at least `min_atom_bytes` long, as RE2's prefilter finds them), those `present` accepts
// and no others. True when the pattern cannot be analysed.
bool may_match_with(std::string_view ascii_pattern, int min_atom_bytes,
                    const std::function<bool(const std::string&)>& present) {
  re2::RE2::Options options;
  options.set_log_errors(false);
  re2::FilteredRE2 filter(min_atom_bytes);
  int id = 0;
  if (filter.Add(re2::StringPiece(ascii_pattern.data(), ascii_pattern.size()), options, &id) !=
      re2::RE2::NoError) {
    return true;
  }
  std::vector<std::string> atoms;
  filter.Compile(&atoms);
  std::vector<int> found;
  for (std::size_t a = 0; a < atoms.size(); ++a) {
    if (present(atoms[a])) found.push_back(static_cast<int>(a));
  }
  std::vector<int> potential;
  filter.AllPotentials(found, &potential);
  return !potential.empty();
}

// Sums and products that stop at a ceiling far above any bound instead of wrapping.
constexpr std::uint64_t kCostCeiling = std::uint64_t{1} << 60;

std::uint64_t cost_add(std::uint64_t a, std::uint64_t b) { return std::min(a + b, kCostCeiling); }

std::uint64_t cost_times(std::uint64_t a, std::uint64_t b) {
  if (a == 0 || b == 0) return 0;
  return a > kCostCeiling / b ? kCostCeiling : a * b;
}

// One element of a pattern (a character, class, escape or group) with what it costs, and what
// its layout costs inside a repeat, where the engine lays out every counted repeat in it as
// copies (`[a-z]{1,30}` alone is one piece, inside `(?:[a-z]{1,30}x)*` thirty).
struct CostElement {
  GateCost cost;
  std::uint64_t unrolled_inside_repeat = 1;
  bool one_position = true;  // a single character or class
};

// The repeat a quantifier at text[i] asks for: its length in the text, its least count and its
// most (none when unbounded). Length 0 when there is no quantifier there.
struct Quantifier {
  std::size_t length = 0;
  std::uint64_t least = 0;
  std::optional<std::uint64_t> most;
};

Quantifier quantifier_at(std::string_view text, std::size_t i) {
  if (i >= text.size()) return {};
  const char c = text[i];
  if (c == '*') return {1, 0, std::nullopt};
  if (c == '+') return {1, 1, std::nullopt};
  if (c == '?') return {1, 0, 1};
  if (c != '{') return {};
  // {n}, {n,} or {n,m}; anything else is a literal brace.
  const auto number = [&](std::size_t& at) -> std::optional<std::uint64_t> {
    const std::size_t start = at;
    std::uint64_t value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      value = std::min<std::uint64_t>(value * 10 + static_cast<std::uint64_t>(text[at] - '0'),
                                      1u << 20);
      ++at;
    }
    if (at == start) return std::nullopt;
    return value;
  };
  std::size_t at = i + 1;
  const auto least = number(at);
  if (!least || at >= text.size()) return {};
  if (text[at] == '}') return {at + 1 - i, *least, *least};
  if (text[at] != ',') return {};
  ++at;
  if (at < text.size() && text[at] == '}') return {at + 1 - i, *least, std::nullopt};
  const auto most = number(at);
  if (!most || at >= text.size() || text[at] != '}') return {};
  return {at + 1 - i, *least, *most};
}

// The index just past a \x{...}, \p{...} or \P{...} escape's braces at text[i] ('{'), or
// past the one character there.
std::size_t past_braces(std::string_view text, std::size_t i) {
  if (i < text.size() && text[i] == '{') {
    const std::size_t close = text.find('}', i);
    return close == std::string_view::npos ? text.size() : close + 1;
  }
  return std::min(i + 1, text.size());
}

// The index just past the escape that starts at text[i] ('\\'), \Q...\E aside.
std::size_t past_escape(std::string_view text, std::size_t i) {
  if (i + 1 >= text.size()) return text.size();
  const char c = text[i + 1];
  if (c == 'x') {
    if (i + 2 < text.size() && text[i + 2] == '{') return past_braces(text, i + 2);
    return std::min(i + 4, text.size());
  }
  if (c == 'p' || c == 'P') return past_braces(text, i + 2);
  return i + 2;
}

// The index just past the class that starts at text[i] ('[').
std::size_t past_class(std::string_view text, std::size_t i) {
  std::size_t at = i + 1;
  if (at < text.size() && text[at] == '^') ++at;
  if (at < text.size() && text[at] == ']') ++at;
  while (at < text.size() && text[at] != ']') {
    if (text[at] == '\\') {
      at = past_escape(text, at);
    } else if (text.substr(at, 2) == "[:") {
      const std::size_t close = text.find(":]", at + 2);
      at = close == std::string_view::npos ? at + 1 : close + 2;
    } else {
      ++at;
    }
  }
  return std::min(at + 1, text.size());
}

// `element` under the quantifier `q`.
CostElement repeated(CostElement element, const Quantifier& q) {
  const bool optional_only = q.least == 0 && q.most && *q.most <= 1;
  const bool once = q.least == 1 && q.most && *q.most == 1;
  if (optional_only || once) return element;
  element.cost.analysis = cost_times(element.cost.analysis, 2);
  const bool counted = q.least > 1 || (q.most && *q.most > 1);
  const std::uint64_t copies = !counted ? 1 : q.most ? *q.most : q.least + 1;
  const std::uint64_t laid_out = cost_times(element.unrolled_inside_repeat, copies);
  element.cost.unrolled = element.one_position && counted ? 1 : laid_out;
  element.unrolled_inside_repeat = laid_out;
  element.one_position = false;
  return element;
}

}  // namespace

GateCost gate_cost(std::string_view pattern) {
  // One frame per open group: what its elements cost so far and how many it holds.
  struct Frame {
    GateCost cost;
    std::uint64_t unrolled_inside_repeat = 0;
    std::size_t elements = 0;
    bool one_position = false;  // it holds one element, a single character or class
  };
  std::vector<Frame> frames(1);
  std::optional<CostElement> pending;  // the last element, which a quantifier may still repeat
  const auto flush = [&] {
    if (!pending) return;
    Frame& f = frames.back();
    f.cost.analysis = cost_add(f.cost.analysis, pending->cost.analysis);
    f.cost.unrolled = cost_add(f.cost.unrolled, pending->cost.unrolled);
    f.unrolled_inside_repeat = cost_add(f.unrolled_inside_repeat, pending->unrolled_inside_repeat);
    f.one_position = f.elements == 0 && pending->one_position;
    ++f.elements;
    pending.reset();
  };
  const auto close_group = [&] {
    flush();
    const Frame inner = frames.back();
    frames.pop_back();
    pending = CostElement{inner.cost, inner.unrolled_inside_repeat, inner.one_position};
  };
  constexpr CostElement kOne{GateCost{1, 1}, 1, true};
  std::size_t i = 0;
  while (i < pattern.size()) {
    if (const Quantifier q = quantifier_at(pattern, i); q.length > 0 && pending) {
      pending = repeated(*pending, q);
      i += q.length;
      if (i < pattern.size() && pattern[i] == '?') ++i;  // lazy
      continue;
    }
    const char c = pattern[i];
    if (c == '(') {
      flush();
      std::size_t at = i + 1;
      if (at < pattern.size() && pattern[at] == '?') {
        // (?flags) sets flags and opens nothing; (?flags:, (?P<name> and (?<name> open a group.
        ++at;
        while (at < pattern.size() && pattern[at] != ')' && pattern[at] != ':' &&
               pattern[at] != '<' && pattern[at] != '>') {
          ++at;
        }
        if (at < pattern.size() && pattern[at] == ')') {
          i = at + 1;
          continue;
        }
        if (at < pattern.size() && pattern[at] == '<') {
          const std::size_t close = pattern.find('>', at);
          at = close == std::string_view::npos ? pattern.size() : close;
        }
        i = at + 1;
      } else {
        i = at;
      }
      frames.emplace_back();
      continue;
    }
    if (c == ')') {
      if (frames.size() > 1) close_group();
      ++i;
      continue;
    }
    if (c == '|') {
      flush();
      ++i;
      continue;
    }
    flush();
    if (c == '\\' && i + 1 < pattern.size() && pattern[i + 1] == 'Q') {
      // Every character up to \E is one literal.
      const std::size_t end = pattern.find("\\E", i + 2);
      const std::size_t stop = end == std::string_view::npos ? pattern.size() : end;
      for (std::size_t k = i + 2; k < stop; ++k) {
        pending = kOne;
        flush();
      }
      i = end == std::string_view::npos ? pattern.size() : end + 2;
      continue;
    }
    pending = kOne;
    if (c == '\\') {
      i = past_escape(pattern, i);
    } else if (c == '[') {
      i = past_class(pattern, i);
    } else {
      ++i;
    }
  }
  while (frames.size() > 1) close_group();
  flush();
  return frames.front().cost;
}

bool gate_can_take(const GateCost& cost) {
  return cost.analysis <= kMaxGateAnalysis && cost.unrolled <= kMaxGateUnrolled;
}

bool worth_gating(std::string_view ascii_pattern) {
  // With no literal of kMinLiteralBytes in a text, the pattern must be ruled out.
  return !may_match_with(ascii_pattern, static_cast<int>(kMinLiteralBytes),
                         [](const std::string&) { return false; });
}

std::string keyword_pattern(std::string_view keyword) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "(?i)";
  for (const char ch : keyword) {
    const auto b = static_cast<unsigned char>(ch);
    out.append({'\\', 'x', kHex[b >> 4], kHex[b & 15]});
  }
  return out;
}

bool match_holds_keyword(std::string_view ascii_pattern, const std::vector<std::string>& keywords) {
  if (keywords.empty()) return false;
  // A text in which the pattern matches holds a set of its atoms that satisfies the pattern's
  // formula. Say every atom that holds no keyword is present (atoms of one byte are kept, as a
  // keyword may be that short): when even that cannot satisfy the formula, every match needs an
  // atom that holds a keyword.
  return !may_match_with(ascii_pattern, 1, [&](const std::string& atom) {
    return std::none_of(keywords.begin(), keywords.end(), [&](const std::string& k) {
      return !k.empty() && atom.find(k) != std::string::npos;
    });
  });
}

namespace {

// A pair as bytes: the pattern and each keyword, each after its length.
std::string claim_key(std::string_view pattern, const std::vector<std::string>& keywords) {
  std::string out;
  put_u32(out, static_cast<std::uint32_t>(pattern.size()));
  out.append(pattern);
  put_u32(out, static_cast<std::uint32_t>(keywords.size()));
  for (const std::string& k : keywords) {
    put_u32(out, static_cast<std::uint32_t>(k.size()));
    out.append(k);
  }
  return out;
}

// Skips one length-prefixed string; false when the bytes end first.
bool skip_string(std::string_view& in) {
  std::uint32_t length = 0;
  if (!get_u32(in, length) || length > in.size()) return false;
  in.remove_prefix(length);
  return true;
}

}  // namespace

std::string keyword_claims(
    const std::vector<std::pair<std::string, std::vector<std::string>>>& rules) {
  std::string out;
  for (const auto& [pattern, keywords] : rules) {
    out.append(claim_key(pattern, keywords));
    out.push_back(match_holds_keyword(pattern, keywords) ? '\1' : '\0');
  }
  return out;
}

std::optional<bool> keyword_claim_in(std::string_view claims, std::string_view ascii_pattern,
                                     const std::vector<std::string>& keywords) {
  const std::string key = claim_key(ascii_pattern, keywords);
  while (!claims.empty()) {
    // One record: the pair's bytes, then the answer.
    std::string_view rest = claims;
    std::uint32_t count = 0;
    if (!skip_string(rest) || !get_u32(rest, count)) return std::nullopt;
    for (std::uint32_t k = 0; k < count; ++k) {
      if (!skip_string(rest)) return std::nullopt;
    }
    if (rest.empty()) return std::nullopt;
    const std::size_t length = claims.size() - rest.size();
    if (claims.substr(0, length) == key) return rest.front() != 0;
    claims = rest.substr(1);
  }
  return std::nullopt;
}

}  // namespace qvn
