#include "qvn/detect.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <map>
#include <optional>

#include "base/unicode.hpp"
#include "detect/validate.hpp"
#include "rules/anchor_scan.hpp"
#include "rules/char_proxy.hpp"
#include "rules/rules_internal.hpp"

namespace qvn {
namespace {

constexpr int kValidatorBonus = 10;
constexpr int kExamplePenalty = 30;
constexpr std::string_view kHighEntropyRuleId = "high-entropy-string";
// From this many rules woken by their keywords, a text without a byte above 0x7F goes through
// the gate first (with fewer, searching each costs no more than the gate's pass). Any other text
// takes the gate from one rule woken: a rule's full program reads such text more slowly, and
// the first such search builds it.
constexpr std::size_t kGateMinRules = 3;
// From this length, a text that the gate settles goes through it without the keyword search:
// in agent history, even a text of a few words wakes enough rules that the gate's one pass
// costs less than the keyword search and the searches it leads to.
constexpr std::size_t kGateFirstMinBytes = 32;

constexpr std::array<std::string_view, 11> kExampleWords = {
    "example", "sample",   "dummy",   "fake",       "demo",   "mock",
    "lorem",   "testtest", "test123", "1234567890", "abcdef",
};

bool contains_any(std::string_view s, const std::array<std::string_view, 11>& words) {
  for (auto w : words) {
    if (s.find(w) != std::string_view::npos) return true;
  }
  return false;
}

bool is_hex_digit(char ch) {
  return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
}

// The generic high-entropy rule keeps only mixed-case alphanumeric values with at most two
// separators that are not plain hexadecimal.
bool has_high_entropy_shape(std::string_view value) {
  bool upper = false, lower = false, digit = false, non_hex = false;
  int separators = 0;
  for (char ch : value) {
    upper = upper || (ch >= 'A' && ch <= 'Z');
    lower = lower || (ch >= 'a' && ch <= 'z');
    digit = digit || (ch >= '0' && ch <= '9');
    non_hex = non_hex || !is_hex_digit(ch);
    if (ch == '-' || ch == '/' || ch == '_') ++separators;
  }
  return upper && lower && digit && separators <= 2 && non_hex;
}

// A match that passed every test, waiting for overlap resolution. Kept small: a dense text
// can yield one per few bytes.
struct Candidate {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::uint32_t rule = 0;
  std::uint32_t priority = 0;
  std::uint8_t confidence = 0;
  bool structure_valid = false;  // note: the validator passed
  bool example_value = false;    // note: looks like an example or test value
};

std::uint32_t priority_of(const CompiledRule& rule, std::uint8_t confidence) {
  return 1000u * static_cast<std::uint32_t>(rule.severity) + 2u * confidence +
         (rule.token ? 1u : 0u) + 1000u;
}

// The secret's byte range within a match: the rule's group when it took part, else the
// lowest-numbered group that did; the whole match only for group 0.
std::optional<GroupSpan> secret_span(const CompiledRule& rule,
                                     const std::vector<GroupSpan>& groups) {
  if (rule.secret_group == 0) {
    return groups[0];
  }
  if (rule.secret_group < groups.size() && groups[rule.secret_group].matched) {
    return groups[rule.secret_group];
  }
  for (std::size_t g = 1; g < groups.size(); ++g) {
    if (groups[g].matched) return groups[g];
  }
  return std::nullopt;
}

// Runs the value tests on one secret; gives the candidate or none when a test drops it.
// `lower` is scratch space reused across calls.
std::optional<Candidate> examine(const CompiledRule& rule, std::size_t index, std::string_view text,
                                 const GroupSpan& span, std::string& lower) {
  if (span.end <= span.start) {
    return std::nullopt;
  }
  const std::string_view value = text.substr(span.start, span.end - span.start);
  if (rule.token ? token_filter_rejects(rule.validator, value) : value_filter_rejects(value)) {
    return std::nullopt;
  }
  if (rule.entropy_min > 0 && rule.entropy_min > shannon_entropy(value)) {
    return std::nullopt;
  }
  Candidate c;
  int confidence = rule.confidence;
  if (rule.validator != ValidatorKind::none) {
    if (!run_validator(rule.validator, value)) {
      return std::nullopt;
    }
    if (validator_raises_confidence(rule.validator)) {
      confidence += kValidatorBonus;
      c.structure_valid = true;
    }
  }
  lower.assign(value);
  for (char& ch : lower) ch = unicode::ascii_lower(ch);
  if (contains_any(lower, kExampleWords)) {
    confidence -= kExamplePenalty;
    c.example_value = true;
  }
  if (rule.id == kHighEntropyRuleId && !has_high_entropy_shape(value)) {
    return std::nullopt;
  }
  c.confidence = static_cast<std::uint8_t>(std::clamp(confidence, 1, 100));
  c.rule = static_cast<std::uint32_t>(index);
  c.start = span.start;
  c.end = span.end;
  c.priority = priority_of(rule, c.confidence);
  return c;
}

SecretMatch to_match(const Candidate& c) {
  SecretMatch m;
  if (c.structure_valid) m.notes.emplace_back(kNoteStructureValid);
  if (c.example_value) m.notes.emplace_back(kNoteExampleValue);
  m.rule = c.rule;
  m.start = c.start;
  m.end = c.end;
  m.confidence = c.confidence;
  return m;
}

// Within one group of mutually reachable overlapping candidates (indices into `all`), keeps in
// priority order every candidate that overlaps none kept before it: higher priority first,
// then earlier start, then earlier creation. Appends the kept indices to `kept`.
void resolve_cluster(const std::vector<Candidate>& all, std::vector<std::uint32_t>& cluster,
                     std::vector<std::uint32_t>& kept) {
  std::sort(cluster.begin(), cluster.end(), [&](std::uint32_t a, std::uint32_t b) {
    if (all[a].priority != all[b].priority) return all[a].priority > all[b].priority;
    if (all[a].start != all[b].start) return all[a].start < all[b].start;
    return a < b;
  });
  // Kept spans of this cluster by start; disjoint, so each test looks at two neighbours.
  std::map<std::uint64_t, std::uint64_t> spans;
  for (std::uint32_t i : cluster) {
    const Candidate& c = all[i];
    auto next = spans.lower_bound(c.start);
    if (next != spans.end() && next->first < c.end) continue;
    if (next != spans.begin() && std::prev(next)->second > c.start) continue;
    spans.emplace_hint(next, c.start, c.end);
    kept.push_back(i);
  }
}

// Leaves at most one candidate on any byte: the indices of the kept candidates, by start.
// Candidates fall into clusters (runs, by start, whose spans chain together by overlapping); a
// candidate can only lose to one of its own cluster, so each cluster is settled alone and a
// lone candidate costs nothing beyond the sort.
std::vector<std::uint32_t> resolve_overlaps(const std::vector<Candidate>& all) {
  std::vector<std::uint32_t> by_start(all.size());
  for (std::uint32_t i = 0; i < by_start.size(); ++i) by_start[i] = i;
  const auto earlier = [&](std::uint32_t a, std::uint32_t b) {
    return all[a].start < all[b].start;
  };
  // One rule's matches arrive in order already; only several rules need the sort.
  if (!std::is_sorted(by_start.begin(), by_start.end(), earlier)) {
    std::stable_sort(by_start.begin(), by_start.end(), earlier);
  }
  std::vector<std::uint32_t> out;
  out.reserve(by_start.size());
  std::vector<std::uint32_t> cluster;
  std::vector<std::uint32_t> kept;
  for (std::size_t i = 0; i < by_start.size();) {
    std::size_t j = i + 1;
    std::uint64_t reach = all[by_start[i]].end;
    while (j < by_start.size() && all[by_start[j]].start < reach) {
      reach = std::max(reach, all[by_start[j]].end);
      ++j;
    }
    if (j == i + 1) {
      out.push_back(by_start[i]);
    } else {
      cluster.assign(by_start.begin() + static_cast<std::ptrdiff_t>(i),
                     by_start.begin() + static_cast<std::ptrdiff_t>(j));
      kept.clear();
      resolve_cluster(all, cluster, kept);
      std::sort(kept.begin(), kept.end(), earlier);
      out.insert(out.end(), kept.begin(), kept.end());
    }
    i = j;
  }
  return out;
}

}  // namespace

RuleSelection select_rules(std::shared_ptr<const RuleSet> rules, const RuleFilter& filter) {
  RuleSelection selection;
  const std::size_t n = rules ? rules->rules.size() : 0;
  selection.enabled.assign(n, false);
  selection.runnable.assign(n, false);
  for (std::size_t i = 0; i < n; ++i) {
    const CompiledRule& rule = rules->rules[i];
    const bool in_categories =
        filter.categories.empty() || std::find(filter.categories.begin(), filter.categories.end(),
                                               rule.category) != filter.categories.end();
    const bool disabled =
        std::find(filter.disabled_rule_ids.begin(), filter.disabled_rule_ids.end(), rule.id) !=
        filter.disabled_rule_ids.end();
    const bool excluded = rule.privacy ? filter.exclude_privacy_rules : filter.exclude_secret_rules;
    const bool below_floor = filter.min_severity && rule.severity < *filter.min_severity;
    const bool deep_skipped = rule.deep_only && !filter.deep;
    selection.enabled[i] = !deep_skipped && !excluded && in_categories && !disabled && !below_floor;
    selection.runnable[i] = !deep_skipped;
  }
  selection.gate_settles = n > 0;
  for (std::size_t i = 0; i < n && selection.gate_settles; ++i) {
    if (!selection.runnable[i] || !rules->rules[i].regex) continue;
    const auto in = [&](const auto& pass, const std::vector<std::int32_t>& member) {
      return pass && i < member.size() && member[i] >= 0;
    };
    selection.gate_settles =
        in(rules->gate, rules->gate_member) || in(rules->gate_rest, rules->gate_rest_member);
  }
  selection.rules = std::move(rules);
  return selection;
}

namespace {

// Appends the number of every rule one of whose keywords occurs in the text (a rule may appear
// more than once). One pass over the text.
void add_keyword_rules(const RuleSet& rules, std::string_view text,
                       std::vector<std::uint32_t>& out) {
  const KeywordAutomaton* automaton = keyword_automaton(rules);
  if (automaton == nullptr) return;
  // The keywords go first into `out` itself, then are replaced by their rules.
  const std::size_t from = out.size();
  const std::size_t found = automaton->find_present(text, out);
  for (std::size_t k = from; k < from + found; ++k) {
    const std::uint32_t keyword = out[k];
    if (keyword >= rules.pattern_rules.size()) continue;
    for (const std::size_t i : rules.pattern_rules[keyword]) {
      out.push_back(static_cast<std::uint32_t>(i));
    }
  }
  out.erase(out.begin() + static_cast<std::ptrdiff_t>(from),
            out.begin() + static_cast<std::ptrdiff_t>(from + found));
}

}  // namespace

void keyword_prefilter(const RuleSet& rules, std::string_view text, std::vector<bool>& flags) {
  flags.assign(rules.rules.size(), false);
  for (std::size_t i : rules.always_run) {
    flags[i] = true;
  }
  std::vector<std::uint32_t> hit;
  add_keyword_rules(rules, text, hit);
  for (const std::uint32_t i : hit) flags[i] = true;
}

double shannon_entropy(std::string_view value) {
  if (value.empty()) {
    return 0.0;
  }
  std::array<std::uint64_t, 256> counts{};
  for (char ch : value) {
    ++counts[static_cast<unsigned char>(ch)];
  }
  const double len = static_cast<double>(value.size());
  double h = 0.0;
  for (std::uint64_t count : counts) {
    if (count == 0) continue;
    const double p = static_cast<double>(count) / len;
    h += -p * std::log2(p);
  }
  return h;
}

DetectScratch::DetectScratch() = default;
DetectScratch::~DetectScratch() = default;
DetectScratch::DetectScratch(DetectScratch&&) noexcept = default;
DetectScratch& DetectScratch::operator=(DetectScratch&&) noexcept = default;

DetectScratch::DetectScratch(bool own_copies) : own_copies_(own_copies) {}

const RegexScreen& DetectScratch::screen(const std::shared_ptr<const RegexScreen>& shared) {
  if (!own_copies_) return *shared;
  for (const auto& [of, copy] : copies_) {
    if (of == shared) return copy ? *copy : *shared;
  }
  copies_.emplace_back(shared, shared->copy());
  return copies_.back().second ? *copies_.back().second : *shared;
}

GateScratch& DetectScratch::gate() {
  if (!gate_) gate_ = std::make_unique<GateScratch>();
  return *gate_;
}

DetectScratch DetectScratchPool::take() {
  std::lock_guard<std::mutex> lock(mu_);
  if (kept_.empty()) return DetectScratch{};
  DetectScratch scratch = std::move(kept_.back());
  kept_.pop_back();
  return scratch;
}

void DetectScratchPool::give(DetectScratch scratch) {
  std::lock_guard<std::mutex> lock(mu_);
  kept_.push_back(std::move(scratch));
}

std::vector<SecretMatch> detect(const RuleSelection& selection, std::string_view text) {
  DetectScratch scratch(false);
  return detect(selection, text, scratch);
}

namespace {

// Whether the gate's passes (run with `hits` and `rest_hits` filled) settle rule i, and whether
// it may match.
std::optional<bool> gate_says(const RuleSet& set, std::size_t i, const std::vector<bool>& hits,
                              const std::vector<bool>& rest_hits) {
  if (i < set.gate_member.size()) {
    const std::int32_t m = set.gate_member[i];
    if (m >= 0 && static_cast<std::size_t>(m) < hits.size()) return hits[m];
  }
  if (i < set.gate_rest_member.size()) {
    const std::int32_t m = set.gate_rest_member[i];
    if (m >= 0 && static_cast<std::size_t>(m) < rest_hits.size()) return rest_hits[m];
  }
  return std::nullopt;
}

// The members of set.gate_rest that may match in `text` (without a byte above 0x7F), or more,
// ascending; with `proxy`, in the text whose proxy `text` is.
void rest_members(const RuleSet& set, std::string_view text, DetectScratch& scratch,
                  std::vector<std::uint32_t>& ids, bool proxy = false) {
  const GateRestSplit* split = proxy ? set.gate_rest_proxy_split.get() : set.gate_rest_split.get();
  if (split == nullptr) {
    scratch.screen(proxy ? set.gate_rest_proxy : set.gate_rest).screen_ids(text, ids);
    return;
  }
  ids = split->unscreened;
  std::vector<std::uint32_t> found;
  if (split->near) {
    split->anchors->windows(text, scratch.windows());
    scratch.screen(split->near).screen_ids_in(text, scratch.windows(), found, scratch.joined());
    for (const std::uint32_t k : found) ids.push_back(split->near_members[k]);
  }
  if (split->far) {
    scratch.screen(split->far).screen_ids(text, found);
    for (const std::uint32_t k : found) ids.push_back(split->far_members[k]);
  }
  std::sort(ids.begin(), ids.end());
}

// The rules to search, for a text whose keywords were searched first: those whose keywords
// occur and those without keywords that the shared screen does not rule out, less the members
// of the gate that it rules out when several rules wake.
void keyword_first_rules(const RuleSelection& selection, std::string_view text, bool ascii,
                         DetectScratch& scratch, std::vector<std::uint32_t>& run) {
  const RuleSet& set = *selection.rules;
  add_keyword_rules(set, text, run);
  // Enough rules woken (see kGateMinRules): the gate's passes rule out the members that cannot
  // match, so that only the others are searched (most woken rules match nowhere). Rules outside
  // the gate are searched as they would be without it. A text with bytes above 0x7F goes through
  // them as its proxies, each settling the rules its table serves.
  const bool gated = (set.gate || set.gate_rest) &&
                     (ascii ? run.size() >= kGateMinRules : set.proxy != nullptr && !run.empty());
  const std::size_t passes = !gated ? 0 : ascii ? 1 : set.proxy->tables.size();
  // Per pass: the members of set.gate and of set.gate_rest it leaves, and whether it was read.
  std::vector<std::vector<bool>> hits(passes);
  std::vector<std::vector<bool>> rest_hits(passes);
  std::vector<bool> read(passes, false);
  // A text (or its proxy for one table) goes through the gate's first pass only when a rule
  // that may run, and that the table serves, is a member of it, and through the second only
  // when such a rule is a member there; a proxy is written only for a table that serves one.
  std::vector<bool> first_wanted(passes, false);
  std::vector<bool> rest_wanted(passes, false);
  const auto want = [&](std::size_t i) {
    std::size_t k = 0;
    if (!ascii) {
      const std::int32_t table = i < set.proxy->table_of.size() ? set.proxy->table_of[i] : -1;
      if (table < 0) return;
      k = static_cast<std::size_t>(table);
    }
    if (k >= passes) return;
    if (i < set.gate_member.size() && set.gate_member[i] >= 0) first_wanted[k] = true;
    if (i < set.gate_rest_member.size() && set.gate_rest_member[i] >= 0) rest_wanted[k] = true;
  };
  for (const std::uint32_t i : run) want(i);
  for (const std::size_t i : set.always_run) {
    if (i < selection.runnable.size() && selection.runnable[i]) want(i);
  }
  for (std::size_t k = 0; k < passes; ++k) {
    if (!first_wanted[k] && !rest_wanted[k]) continue;
    std::string_view gate_text = text;
    if (!ascii) {
      if (!set.proxy->tables[k].write(text, scratch.proxy())) continue;
      gate_text = scratch.proxy();
    }
    read[k] = true;
    if (set.gate && first_wanted[k]) set.gate->match(gate_text, scratch.gate(), hits[k]);
    if (set.gate_rest && rest_wanted[k]) {
      std::vector<std::uint32_t> ids;
      if (ascii) {
        rest_members(set, text, scratch, ids);
      } else if (set.gate_rest_proxy) {
        rest_members(set, gate_text, scratch, ids, true);
      } else {
        for (std::uint32_t m = 0; m < set.gate_rest_member_rules.size(); ++m) ids.push_back(m);
      }
      rest_hits[k].assign(set.gate_rest_member_rules.size(), false);
      for (const std::uint32_t m : ids) {
        if (m < rest_hits[k].size()) rest_hits[k][m] = true;
      }
    }
  }
  // Whether the gate has settled rule i, and whether it may match.
  const auto member_hit = [&](std::size_t i) -> std::optional<bool> {
    std::size_t k = 0;
    if (!ascii && gated) {
      const std::int32_t table = i < set.proxy->table_of.size() ? set.proxy->table_of[i] : -1;
      if (table < 0) return std::nullopt;
      k = static_cast<std::size_t>(table);
    }
    if (k >= passes || !read[k]) return std::nullopt;
    return gate_says(set, i, hits[k], rest_hits[k]);
  };
  std::erase_if(run, [&](std::uint32_t i) { return member_hit(i) == false; });
  // The rules without keywords: those the gate settled as it says, the others by one pass of
  // the screen (they rarely match).
  bool screen_them = false;
  for (const std::size_t i : set.always_run) {
    if (const auto hit = member_hit(i)) {
      if (*hit) run.push_back(static_cast<std::uint32_t>(i));
    } else if (i < selection.runnable.size() && selection.runnable[i]) {
      screen_them = true;
    }
  }
  if (screen_them) {
    const auto unsettled = [&](std::size_t i) { return !member_hit(i).has_value(); };
    if (const RegexScreen* screen = ascii ? set.ascii_screen.get() : set.screen.get()) {
      std::vector<bool> screen_hits;
      screen->screen(text, screen_hits);
      for (std::size_t k = 0; k < set.always_run.size(); ++k) {
        const std::size_t i = set.always_run[k];
        if (unsettled(i) && (k >= screen_hits.size() || screen_hits[k])) {
          run.push_back(static_cast<std::uint32_t>(i));
        }
      }
    } else {
      for (const std::size_t i : set.always_run) {
        if (unsettled(i)) run.push_back(static_cast<std::uint32_t>(i));
      }
    }
  }
  std::sort(run.begin(), run.end());
  run.erase(std::unique(run.begin(), run.end()), run.end());
}

// The rules to search, for a text that goes through the gate first (every runnable rule is a
// member of one of its passes): those that may match, less those whose keywords, which their
// matches need not hold, do not occur.
void gate_first_rules(const RuleSelection& selection, std::string_view text, DetectScratch& scratch,
                      std::vector<std::uint32_t>& run) {
  const RuleSet& set = *selection.rules;
  std::vector<std::uint32_t> hits;       // of set.gate's members, ascending
  std::vector<std::uint32_t> rest_hits;  // of set.gate_rest's members
  if (set.gate) set.gate->match_ids(text, scratch.gate(), hits);
  if (set.gate_rest) rest_members(set, text, scratch, rest_hits);
  // Rules that may match but whose keywords the gate does not all report: settled by the
  // keyword search, which runs only when there is such a rule.
  std::vector<std::uint32_t> unsure;
  const auto take = [&](std::uint32_t index) {
    const std::size_t i = index;
    if (i >= selection.runnable.size() || !selection.runnable[i]) return;
    if (i >= set.gate_keyword_member.size() || set.gate_keyword_member[i].empty()) {
      run.push_back(index);
      return;
    }
    bool found = false;
    bool known = true;
    for (const std::int32_t m : set.gate_keyword_member[i]) {
      if (m < 0 || !set.gate) {
        known = false;
      } else if (std::binary_search(hits.begin(), hits.end(), static_cast<std::uint32_t>(m))) {
        found = true;
      }
    }
    if (found) {
      run.push_back(index);
    } else if (!known) {
      unsure.push_back(index);
    }
  };
  for (const std::uint32_t m : hits) {
    if (m < set.gate_member_rules.size()) {
      for (const std::uint32_t i : set.gate_member_rules[m]) take(i);
    }
  }
  for (const std::uint32_t m : rest_hits) {
    if (m < set.gate_rest_member_rules.size()) {
      for (const std::uint32_t i : set.gate_rest_member_rules[m]) take(i);
    }
  }
  if (!unsure.empty()) {
    std::vector<std::uint32_t> woken;
    add_keyword_rules(set, text, woken);
    std::sort(woken.begin(), woken.end());
    for (const std::uint32_t i : unsure) {
      if (std::binary_search(woken.begin(), woken.end(), i)) run.push_back(i);
    }
  }
  std::sort(run.begin(), run.end());
}

// Adds one call that began at `began` to `row`.
void add_time(RuleTimes::Row& row, std::chrono::steady_clock::time_point began, std::size_t bytes,
              bool ascii, std::size_t matches) {
  const auto nanos =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - began)
          .count();
  row.calls.fetch_add(1, std::memory_order_relaxed);
  if (!ascii) row.non_ascii_calls.fetch_add(1, std::memory_order_relaxed);
  row.bytes.fetch_add(bytes, std::memory_order_relaxed);
  row.nanos.fetch_add(static_cast<std::uint64_t>(nanos), std::memory_order_relaxed);
  row.matches.fetch_add(matches, std::memory_order_relaxed);
}

}  // namespace

std::vector<SecretMatch> detect(const RuleSelection& selection, std::string_view text,
                                DetectScratch& scratch) {
  if (text.size() < kMinScannedTextBytes || !selection.rules) {
    return {};
  }
  const RuleSet& set = *selection.rules;
  // The rules to run, by number, in rule order, as overlaps are settled by the order
  // candidates were made in.
  std::vector<std::uint32_t> run;
  run.reserve(32);
  const bool ascii = is_ascii(text);
  RuleTimes* const times = selection.rule_times.get();
  const auto began =
      times ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
  std::size_t stage = RuleTimes::kKeywordFirstRow;
  if (ascii && selection.gate_settles && text.size() >= kGateFirstMinBytes) {
    gate_first_rules(selection, text, scratch, run);
    stage = RuleTimes::kGateFirstRow;
  } else {
    keyword_first_rules(selection, text, ascii, scratch, run);
  }
  if (times) add_time(times->stage(stage), began, text.size(), ascii, 0);

  std::vector<Candidate> candidates;
  std::string lower;
  for (const std::uint32_t index : run) {
    if (index >= selection.runnable.size() || !selection.runnable[index]) {
      continue;
    }
    const CompiledRule& rule = set.rules[index];
    if (!rule.regex) {
      continue;
    }
    const auto rule_began =
        times ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
    const std::size_t before = candidates.size();
    rule_regex(rule).for_each_match(
        text,
        [&](const std::vector<GroupSpan>& groups) {
          if (const auto span = secret_span(rule, groups)) {
            if (auto c = examine(rule, index, text, *span, lower)) {
              candidates.push_back(*c);
            }
          }
        },
        ascii);
    if (times && index < times->rule_count) {
      add_time(times->rule(index), rule_began, text.size(), ascii, candidates.size() - before);
    }
  }

  const std::vector<std::uint32_t> kept = resolve_overlaps(candidates);
  std::vector<SecretMatch> matches;
  matches.reserve(kept.size());
  for (const std::uint32_t k : kept) {
    const Candidate& c = candidates[k];
    if (c.rule < selection.enabled.size() && selection.enabled[c.rule]) {
      matches.push_back(to_match(c));
    }
  }
  return matches;
}

}  // namespace qvn
