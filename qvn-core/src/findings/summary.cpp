#include "qvn/risk.hpp"

#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace qvn {

double posture_weight(Severity level) {
  switch (level) {
    case Severity::info:
      return 0.0;
    case Severity::low:
      return 1.0;
    case Severity::medium:
      return 4.0;
    case Severity::high:
      return 10.0;
    case Severity::critical:
      return 25.0;
  }
  return 0.0;
}

std::uint8_t posture_score_for_weight(double weight) {
  const double score = std::round(100.0 * std::exp(-weight / 60.0));
  if (!(score >= 0.0)) return 0;  // also NaN
  if (score >= 255.0) return 255;
  return static_cast<std::uint8_t>(score);
}

namespace {

// Counts by an enumeration's values, named only once the list has been read.
template <class Enum, std::size_t N>
class EnumCounts {
 public:
  void add(Enum value, CountMap& map) {
    const auto index = static_cast<std::size_t>(value);
    if (index < N) {
      ++counts_[index];
    } else {
      ++map[std::string(name(value))];  // not a value this build knows
    }
  }
  void put_into(CountMap& map) const {
    for (std::size_t i = 0; i < N; ++i) {
      if (counts_[i] > 0) map[std::string(name(static_cast<Enum>(i)))] += counts_[i];
    }
  }

 private:
  std::array<std::uint64_t, N> counts_{};
};

// Counts by text, copied into the summary's map once the list has been read.
template <class Counts>
void put_into(const Counts& counts, CountMap& map) {
  for (const auto& [key, count] : counts) map[std::string(key)] += count;
}

// Hashes every kind of text alike, so that a table keyed by owned texts is searched with a view.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const {
    return std::hash<std::string_view>{}(text);
  }
};

}  // namespace

// What a summary counts, gathered one finding at a time. `Text` is std::string_view when the
// findings outlive the tally (a list), std::string when each is gone once added.
template <class Text>
struct SummaryTally {
  template <class Value>
  using TextMap = std::unordered_map<Text, Value, TextHash, std::equal_to<>>;
  using TextSet = std::unordered_set<Text, TextHash, std::equal_to<>>;

  Summary summary;
  EnumCounts<Severity, static_cast<std::size_t>(Severity::critical) + 1> severities;
  EnumCounts<AgentKind, static_cast<std::size_t>(AgentKind::custom) + 1> agents;
  EnumCounts<Origin, static_cast<std::size_t>(Origin::unknown) + 1> origins;
  TextMap<std::uint64_t> categories;
  TextMap<std::uint64_t> projects;
  TextSet paths;
  TextSet sessions;
  TextMap<Severity> highest;  // fingerprint to highest risk level

  void add(const Finding& f) {
    ++summary.total;
    severities.add(f.severity, summary.by_severity);
    agents.add(f.agent, summary.by_agent);
    origins.add(f.origin, summary.by_origin);
    ++find_or_add(categories, f.category);
    if (f.project) ++find_or_add(projects, *f.project);
    if (f.privacy) ++summary.privacy_findings;
    add_to(paths, f.location.path);
    if (f.session_id) add_to(sessions, *f.session_id);
    raise(f.fingerprint, f.risk.level);
  }

  void raise(std::string_view fingerprint, Severity level) {
    Severity& highest_level = find_or_add(highest, fingerprint, level);
    if (level > highest_level) highest_level = level;
  }

  Summary finish(const StatusMap& statuses) const {
    Summary out = summary;
    severities.put_into(out.by_severity);
    agents.put_into(out.by_agent);
    origins.put_into(out.by_origin);
    put_into(categories, out.by_category);
    put_into(projects, out.by_project);
    out.unique_fingerprints = highest.size();
    out.files_with_findings = paths.size();
    out.sessions_with_findings = sessions.size();

    // Secrets the user closed do not weigh on the posture.
    double weight = 0.0;
    bool any_open = false;
    for (const auto& [fingerprint, level] : highest) {
      const auto st = statuses.find(std::string(fingerprint));
      if (st != statuses.end() && is_closing_status(st->second)) continue;
      any_open = true;
      weight += posture_weight(level);
    }
    out.posture_score = any_open ? posture_score_for_weight(weight) : 100;
    return out;
  }

 private:
  // The value of `key`, added as `first` when missing; a text is copied only when added.
  template <class Value>
  static Value& find_or_add(TextMap<Value>& map, std::string_view key, Value first = Value{}) {
    if (const auto it = map.find(key); it != map.end()) return it->second;
    return map.emplace(Text(key), first).first->second;
  }
  static void add_to(TextSet& set, std::string_view key) {
    if (!set.contains(key)) set.emplace(key);
  }
};

Summary summarize_findings(const std::vector<Finding>& findings, const StatusMap& statuses) {
  SummaryTally<std::string_view> tally;
  for (const Finding& f : findings) tally.add(f);
  return tally.finish(statuses);
}

struct SummaryBuilder::Counts : SummaryTally<std::string> {};

SummaryBuilder::SummaryBuilder() : counts_(std::make_unique<Counts>()) {}
SummaryBuilder::~SummaryBuilder() = default;
SummaryBuilder::SummaryBuilder(SummaryBuilder&&) noexcept = default;
SummaryBuilder& SummaryBuilder::operator=(SummaryBuilder&&) noexcept = default;

void SummaryBuilder::add(const Finding& finding) { counts_->add(finding); }

void SummaryBuilder::raise(std::string_view fingerprint, Severity level) {
  counts_->raise(fingerprint, level);
}

Summary SummaryBuilder::finish(const StatusMap& statuses) const {
  return counts_->finish(statuses);
}

}  // namespace qvn
