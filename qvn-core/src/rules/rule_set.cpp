#include "rules/rules_internal.hpp"

#include <algorithm>
#include <exception>
#include <new>
#include <optional>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/worker_pool.hpp"
#include "rules/anchor_scan.hpp"
#include "rules/builtin_packs.hpp"
#include "rules/regex_forms.hpp"

namespace qvn {
namespace {

// The gate holds at most this many rules (its compile time grows with its members); the rules
// beyond are searched on their own, as without a gate.
constexpr std::size_t kMaxGateRules = 512;

// Whether rule `rule` takes a place in the gate and needs its keywords reported there.
bool needs_keyword_members(const CompiledRule& rule) {
  return rule.regex && !rule.deep_only && !rule.keywords.empty() && !rule.keyword_in_match;
}

// How a text goes through the gate's second pass over `members` (see GateRestSplit); null
// when it would be read whole anyway. Its screens are compiled on first use from the members'
// screen forms; with `proxies`, for the proxies of texts with bytes above 0x7F, from those of
// the members without their word boundaries.
std::shared_ptr<const GateRestSplit> split_gate_rest(
    const std::vector<const CompiledRegex*>& members,
    const std::vector<std::vector<std::uint32_t>>& rules_of_member,
    const std::vector<std::vector<std::int32_t>>& keyword_member, bool proxies = false) {
  const auto screen_of =
      [&](const std::vector<const CompiledRegex*>& of) -> std::shared_ptr<const RegexScreen> {
    std::vector<std::string> texts;
    texts.reserve(of.size());
    for (const CompiledRegex* m : of) {
      const std::string& ascii = m->translated(PatternForm::ascii);
      texts.push_back(screen_form(proxies ? gate_form(ascii) : ascii));
    }
    return std::make_shared<const RegexScreen>(std::move(texts));
  };
  auto split = std::make_shared<GateRestSplit>();
  auto anchors = std::make_shared<AnchorScan>();
  std::vector<const CompiledRegex*> near;
  std::vector<const CompiledRegex*> far;
  // Rule i runs only where the first pass reports one of its keywords.
  const auto keyed = [&](std::uint32_t i) {
    return i < keyword_member.size() && !keyword_member[i].empty();
  };
  for (std::uint32_t m = 0; m < members.size(); ++m) {
    const auto own = match_anchors(members[m]->translated(PatternForm::ascii));
    if (own && anchors->add(*own)) {
      near.push_back(members[m]);
      split->near_members.push_back(m);
      continue;
    }
    if (m < rules_of_member.size() && !rules_of_member[m].empty() &&
        std::all_of(rules_of_member[m].begin(), rules_of_member[m].end(), keyed)) {
      split->unscreened.push_back(m);
    } else {
      far.push_back(members[m]);
      split->far_members.push_back(m);
    }
  }
  if (near.empty() && split->unscreened.empty()) return nullptr;
  if (!near.empty()) {
    split->near = screen_of(near);
    split->anchors = std::move(anchors);
    if (!split->near) return nullptr;
  }
  if (!far.empty()) {
    split->far = screen_of(far);
    if (!split->far) return nullptr;
  }
  return split;
}

// The gate over `rules`, each rule's member number in it (-1: searched without the gate) and
// the members reporting the keywords of the rules that need them. The gate made at build time
// serves when it holds every pattern that wants a place (the built-in packs, alone or with
// rules outside the gate); any other set gets a gate compiled here.
std::shared_ptr<const RuleGate> build_gate(const std::vector<CompiledRule>& rules,
                                           std::vector<std::int32_t>& member_of,
                                           std::vector<std::vector<std::int32_t>>& keyword_member) {
  std::vector<std::size_t> rule_of;
  std::vector<std::string> patterns = gate_patterns(rules, &rule_of);
  member_of.assign(rules.size(), -1);
  keyword_member.assign(rules.size(), {});
  if (patterns.empty()) return nullptr;
  // Member numbers by pattern, from the gate that is used.
  std::unordered_map<std::string_view, std::int32_t> member;
  std::shared_ptr<const RuleGate> gate;
  if (auto built = RuleGate::load(builtin_gate_image())) {
    for (std::size_t m = 0; m < built->patterns().size(); ++m) {
      member.emplace(built->patterns()[m],
                     built->left_out()[m] ? -1 : static_cast<std::int32_t>(m));
    }
    const bool covered = std::all_of(patterns.begin(), patterns.end(), [&](const auto& p) {
      return member.count(p) != 0 || !worth_gating(p);
    });
    if (covered) {
      gate = std::move(built);
    } else {
      member.clear();
    }
  }
  if (!gate) {
    gate = RuleGate::compile(patterns);
    if (!gate) return nullptr;
    for (std::size_t m = 0; m < gate->patterns().size(); ++m) {
      member.emplace(gate->patterns()[m], gate->left_out()[m] ? -1 : static_cast<std::int32_t>(m));
    }
  }
  const auto member_for = [&](const std::string& pattern) {
    const auto it = member.find(pattern);
    return it == member.end() ? -1 : it->second;
  };
  bool any = false;
  for (std::size_t k = 0; k < rule_of.size(); ++k) {
    member_of[rule_of[k]] = member_for(patterns[k]);
    any = any || member_of[rule_of[k]] >= 0;
  }
  for (std::size_t i = 0; i < rules.size(); ++i) {
    if (!needs_keyword_members(rules[i])) continue;
    for (const std::string& keyword : rules[i].keywords) {
      keyword_member[i].push_back(member_for(keyword_pattern(keyword)));
    }
  }
  if (!any) {
    member_of.assign(rules.size(), -1);
    keyword_member.assign(rules.size(), {});
    return nullptr;
  }
  return gate;
}

// The error of `rule`, whose id `first` (earlier in the set) already has: the id, and where
// `first` comes from (a built-in pack, the same text, or another file by its name).
std::string duplicate_id_message(const CompiledRule& rule, const CompiledRule& first) {
  constexpr std::string_view kBuiltin = "builtin:";
  std::string where;
  if (std::string_view(first.source).starts_with(kBuiltin)) {
    where = "the built-in pack " + first.source.substr(kBuiltin.size());
  } else if (first.source == rule.source) {
    where = "an earlier rule of this file";
  } else {
    const std::size_t slash = first.source.find_last_of('/');
    where = slash == std::string::npos ? first.source : first.source.substr(slash + 1);
  }
  return "duplicate rule id \"" + rule.id + "\": already used by " + where;
}

}  // namespace

ParsedRules parse_rule_texts(const std::vector<RuleText>& texts) {
  // Reading is quick; compiling the expressions is most of the cost of a load, so the rules of
  // all texts are compiled side by side and then put back in text and file order.
  std::vector<Result<std::vector<RuleDef>, std::string>> defs;
  struct Job {
    const RuleDef* def;
    const RuleText* text;
  };
  std::vector<Job> jobs;
  defs.reserve(texts.size());
  for (const RuleText& t : texts) {
    defs.push_back(read_rule_defs(t.text));
    if (!defs.back()) continue;
    for (const RuleDef& def : defs.back().value()) jobs.push_back(Job{&def, &t});
  }
  std::vector<std::optional<Result<CompiledRule, RuleError>>> compiled(jobs.size());
  // The costliest compiles start first, so that none of them is left to run alone at the end.
  std::vector<std::size_t> order(jobs.size());
  std::vector<std::size_t> cost(jobs.size());
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    order[i] = i;
    cost[i] = compile_cost_hint(jobs[i].def->regex);
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return cost[a] > cost[b]; });
  // Past four threads a load gets no faster: the compiles spend the time growing and mapping
  // memory, which the threads of one process do one at a time.
  const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
  run_pool(jobs.size(), jobs.size() > 1 ? workers : 0, "qvn-rules-", [&](std::size_t k) {
    const std::size_t i = order[k];
    try {
      compiled[i].emplace(compile_rule(*jobs[i].def, jobs[i].text->source, jobs[i].text->full));
    } catch (const std::exception&) {
      compiled[i].emplace(
          Err(rule_error(jobs[i].text->source, *jobs[i].def, "the rule cannot be compiled")));
    }
  });
  ParsedRules out;
  std::size_t next = 0;
  for (std::size_t t = 0; t < texts.size(); ++t) {
    if (!defs[t]) {
      out.errors.push_back(
          RuleError{std::string(texts[t].source), "TOML: " + defs[t].error(), std::nullopt});
      continue;
    }
    for (std::size_t d = 0; d < defs[t].value().size(); ++d, ++next) {
      auto& rule = compiled[next];
      if (!rule) {
        out.errors.push_back(
            rule_error(texts[t].source, defs[t].value()[d], "the rule cannot be compiled"));
      } else if (*rule) {
        out.rules.push_back(std::move(*rule).value());
      } else {
        out.errors.push_back(std::move(*rule).error());
      }
    }
  }
  return out;
}

ParsedRules parse_rule_file(std::string_view text, std::string_view source) {
  return parse_rule_texts({RuleText{text, source}});
}

std::string gate_member_pattern(const CompiledRule& rule) {
  const std::string& ascii = rule.regex->ascii_engine().pattern();
  return rule.secret_group > 0 ? capturing_branches(ascii) : ascii;
}

std::vector<std::string> gate_patterns(const std::vector<CompiledRule>& rules,
                                       std::vector<std::size_t>* rule_of) {
  std::vector<std::string> patterns;
  std::vector<std::size_t> gated;
  for (std::size_t i = 0; i < rules.size() && gated.size() < kMaxGateRules; ++i) {
    if (!rules[i].regex || rules[i].deep_only) continue;
    patterns.push_back(gate_member_pattern(rules[i]));
    gated.push_back(i);
  }
  std::unordered_set<std::string> keywords;
  for (const std::size_t i : gated) {
    if (!needs_keyword_members(rules[i])) continue;
    for (const std::string& keyword : rules[i].keywords) {
      std::string pattern = keyword_pattern(keyword);
      if (keywords.insert(pattern).second) patterns.push_back(std::move(pattern));
    }
  }
  if (rule_of != nullptr) rule_of->insert(rule_of->end(), gated.begin(), gated.end());
  return patterns;
}

namespace {

// The proxy of texts with bytes above 0x7F for the gate's members, and the second pass over
// such proxies (see RuleSet::proxy).
void set_proxy(const std::vector<CompiledRule>& rules, RuleSet& set,
               const std::vector<const CompiledRegex*>& rest_members) {
  if (set.gate_rest) {
    set.gate_rest_proxy_split =
        split_gate_rest(rest_members, set.gate_rest_member_rules, set.gate_keyword_member, true);
  }
  if (!set.gate && !set.gate_rest) return;
  std::vector<const std::vector<WideClass>*> patterns(rules.size(), nullptr);
  for (std::size_t i = 0; i < rules.size(); ++i) {
    const bool member = (i < set.gate_member.size() && set.gate_member[i] >= 0) ||
                        (i < set.gate_rest_member.size() && set.gate_rest_member[i] >= 0);
    if (member && rules[i].regex && rules[i].regex->wide_classes()) {
      patterns[i] = &*rules[i].regex->wide_classes();
    }
  }
  CharProxies proxy = char_proxies_for(patterns);
  if (set.gate_rest) {
    std::vector<std::string> texts;
    texts.reserve(rest_members.size());
    for (const CompiledRegex* m : rest_members) {
      texts.push_back(gate_form(m->translated(PatternForm::ascii)));
    }
    set.gate_rest_proxy = std::make_shared<const RegexScreen>(std::move(texts));
  }
  set.proxy = std::make_shared<const CharProxies>(std::move(proxy));
}

}  // namespace

Result<std::shared_ptr<const RuleSet>, RuleErrors> compile_rules(std::vector<CompiledRule> rules) {
  RuleErrors errors;
  if (rules.size() > kMaxRules) {
    errors.push_back(RuleError{
        "ruleset",
        "too many rules (" + std::to_string(rules.size()) + " > " + std::to_string(kMaxRules) + ")",
        std::nullopt});
  }
  {
    std::unordered_map<std::string_view, std::size_t> ids;
    ids.reserve(rules.size());
    for (std::size_t i = 0; i < rules.size(); ++i) {
      const auto [first, added] = ids.emplace(rules[i].id, i);
      if (!added) {
        errors.push_back(RuleError{
            rules[i].source, duplicate_id_message(rules[i], rules[first->second]), rules[i].id});
      }
    }
  }
  if (!errors.empty()) return Err(std::move(errors));

  auto set = std::make_shared<RuleSet>();
  std::vector<std::string> distinct;
  {
    std::unordered_map<std::string_view, std::size_t> position;
    for (std::size_t i = 0; i < rules.size(); ++i) {
      if (rules[i].keywords.empty()) set->always_run.push_back(i);
      for (const std::string& k : rules[i].keywords) {
        const auto [it, added] = position.emplace(k, distinct.size());
        if (added) {
          distinct.push_back(k);
          set->pattern_rules.emplace_back();
        }
        set->pattern_rules[it->second].push_back(i);
      }
    }
  }
  if (!distinct.empty()) {
    auto automaton = KeywordAutomaton::build(distinct);
    if (!automaton) {
      return Err(RuleErrors{
          RuleError{"ruleset", "keyword prefilter: " + automaton.error(), std::nullopt}});
    }
    set->automaton = std::move(automaton).value();
  }
  if (set->always_run.size() >= 2) {
    std::vector<const CompiledRegex*> members;
    for (const std::size_t i : set->always_run) {
      if (rules[i].regex) members.push_back(rules[i].regex.get());
    }
    if (members.size() == set->always_run.size()) {
      set->screen = RegexScreen::build(members);
      set->ascii_screen = RegexScreen::build(members, PatternForm::ascii);
    }
  }
  set->gate = build_gate(rules, set->gate_member, set->gate_keyword_member);
  // The rest of the gate: rules that want no place in `gate` or could not have one.
  std::vector<const CompiledRegex*> rest_members;
  set->gate_rest_member.assign(rules.size(), -1);
  for (std::size_t i = 0; i < rules.size() && rest_members.size() < kMaxGateRules; ++i) {
    if (!rules[i].regex || rules[i].deep_only || set->gate_member[i] >= 0) continue;
    set->gate_rest_member[i] = static_cast<std::int32_t>(rest_members.size());
    rest_members.push_back(rules[i].regex.get());
  }
  if (!rest_members.empty()) {
    set->gate_rest = RegexScreen::build(rest_members, PatternForm::ascii);
  }
  if (!set->gate_rest) set->gate_rest_member.assign(rules.size(), -1);
  const auto rules_of_member = [&](const std::vector<std::int32_t>& member) {
    std::vector<std::vector<std::uint32_t>> rules_of;
    for (std::size_t i = 0; i < member.size(); ++i) {
      if (member[i] < 0) continue;
      const auto m = static_cast<std::size_t>(member[i]);
      if (m >= rules_of.size()) rules_of.resize(m + 1);
      rules_of[m].push_back(static_cast<std::uint32_t>(i));
    }
    return rules_of;
  };
  set->gate_member_rules = rules_of_member(set->gate_member);
  set->gate_rest_member_rules = rules_of_member(set->gate_rest_member);
  if (set->gate_rest) {
    set->gate_rest_split =
        split_gate_rest(rest_members, set->gate_rest_member_rules, set->gate_keyword_member);
  }
  set_proxy(rules, *set, rest_members);
  set->rules = std::move(rules);
  return std::shared_ptr<const RuleSet>(std::move(set));
}

const CompiledRule* find_rule(const std::vector<CompiledRule>& rules, std::string_view id) {
  for (const CompiledRule& r : rules) {
    if (r.id == id) return &r;
  }
  return nullptr;
}

const std::string& regex_pattern(const CompiledRule& rule) {
  static const std::string kNone;
  return rule.regex ? rule.regex->pattern() : kNone;
}

RuleInfo rule_info(const CompiledRule& rule) {
  RuleInfo info;
  info.id = rule.id;
  info.name = rule.name;
  info.category = rule.category;
  info.severity = rule.severity;
  info.confidence = rule.confidence;
  info.keywords = rule.keywords;
  info.validator = rule.validator;
  info.privacy = rule.privacy;
  info.deep_only = rule.deep_only;
  info.remediation = rule.remediation;
  info.description = rule.description;
  info.origin = rule.source;
  info.regex = regex_pattern(rule);
  return info;
}

std::string format_rule_error(const RuleError& error) {
  if (error.rule_id) return error.source + " [" + *error.rule_id + "]: " + error.message;
  return error.source + ": " + error.message;
}

}  // namespace qvn
