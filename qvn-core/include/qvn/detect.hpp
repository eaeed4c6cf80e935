// Detection: which rules of a loaded set take part in one scan, and the secrets they find in
// one text.
//
// `detect` is one fixed pipeline per text: a keyword prefilter picks the rules worth running,
// each picked rule's expression runs over the whole text, every match's secret passes the value
// filters, the entropy floor and the rule's validator, its confidence is adjusted, and one
// overlap resolution across all rules leaves at most one match on any byte. The result is raw
// spans; turning a span into a finding (mask, fingerprint, position) is a separate step
// (qvn/mask.hpp, and the per-file scan).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qvn/model.hpp"
#include "qvn/rules.hpp"
#include "qvn/scan_types.hpp"

namespace qvn {

// What one scan asks of the rule set.
struct RuleFilter {
  std::vector<std::string> categories = {};         // empty: every category
  std::vector<std::string> disabled_rule_ids = {};  // rules never reported
  bool deep = false;                                // deep scan: deep-only rules run
  bool exclude_secret_rules = false;                // privacy scan: only privacy rules are reported
  bool exclude_privacy_rules = false;
  std::optional<Severity> min_severity = std::nullopt;  // none: no floor
};

class GateScratch;
struct RuleSelection;
struct SecretMatch;
struct TextWindow;

// Working memory that detection reuses from one text to the next: the gate's scratch space, the
// thread's own copies of the screens of the gate's second pass (engines that build their states
// as they go: shared, they would have the threads of a scan queue on their locks) and room for
// the windows of a text that pass searches. Belongs to one thread at a time.
class DetectScratch {
 public:
  DetectScratch();
  ~DetectScratch();
  DetectScratch(DetectScratch&&) noexcept;
  DetectScratch& operator=(DetectScratch&&) noexcept;

  // Made on first use.
  GateScratch& gate();
  // This scratch's copy of `shared`, made on first use (or `shared` itself, for a scratch that
  // serves one text only).
  const RegexScreen& screen(const std::shared_ptr<const RegexScreen>& shared);
  std::vector<TextWindow>& windows() { return windows_; }
  std::string& joined() { return joined_; }
  // Room for the proxy of a text with bytes above 0x7F (see RuleSet::proxy).
  std::string& proxy() { return proxy_; }

 private:
  friend std::vector<SecretMatch> detect(const RuleSelection&, std::string_view);
  explicit DetectScratch(bool own_copies);

  bool own_copies_ = true;
  std::unique_ptr<GateScratch> gate_;
  // Each copy with the screen it copies (held, so that its address is never reused).
  std::vector<std::pair<std::shared_ptr<const RegexScreen>, std::unique_ptr<RegexScreen>>> copies_;
  std::vector<TextWindow> windows_;
  std::string joined_;
  std::string proxy_;
};

// Scratch spaces kept between the files of one scan, so that each worker's is made once (the
// gate's takes tens of microseconds to make). Thread-safe.
class DetectScratchPool {
 public:
  // A kept scratch, or a new one.
  DetectScratch take();
  void give(DetectScratch scratch);

 private:
  std::mutex mu_;
  std::vector<DetectScratch> kept_;  // guarded by mu_
};

// Where detection's time goes, for the benchmarks: per rule (by index), how often its own
// search ran, over how many bytes, for how long, how many of those texts held a byte above
// 0x7F and how many of its matches passed the value tests; after the rules, two rows for choosing
// the rules of a text (by the gate first, or by the keyword search first). Counters are atomic: one
// table serves every thread of a scan.
struct RuleTimes {
  struct Row {
    std::atomic<std::uint64_t> calls{0};
    std::atomic<std::uint64_t> non_ascii_calls{0};
    std::atomic<std::uint64_t> bytes{0};
    std::atomic<std::uint64_t> nanos{0};
    std::atomic<std::uint64_t> matches{0};
  };
  static constexpr std::size_t kGateFirstRow = 0;     // after the rules
  static constexpr std::size_t kKeywordFirstRow = 1;  // after the rules

  explicit RuleTimes(std::size_t rules) : rule_count(rules), rows(new Row[rules + 2]) {}
  Row& rule(std::size_t i) { return rows[i]; }
  Row& stage(std::size_t s) { return rows[rule_count + s]; }

  std::size_t rule_count = 0;
  std::unique_ptr<Row[]> rows;
};

// The detector's context for one scan: per rule index, whether its matches are reported and
// whether its expression runs at all. A rule that runs but is not reported still claims its
// spans in overlap resolution. Read-only once built; share it across the scan's threads.
struct RuleSelection {
  std::vector<bool> enabled;
  std::vector<bool> runnable;
  std::shared_ptr<const RuleSet> rules;
  // Every runnable rule is a member of one of the gate's passes, so that on a long text without
  // a byte above 0x7F the gate alone tells which rules to search, without the keyword search.
  bool gate_settles = false;
  // The workers' scratch spaces, shared by the copies of the selection.
  std::shared_ptr<DetectScratchPool> scratch_pool = std::make_shared<DetectScratchPool>();
  // Null unless the time of each rule is wanted (see RuleTimes).
  std::shared_ptr<RuleTimes> rule_times;
};

// The notes a match can carry, in the order they are added.
inline constexpr std::string_view kNoteStructureValid = "checksum / structure valid";
inline constexpr std::string_view kNoteExampleValue = "looks like an example or test value";

// One accepted match: the secret's byte range in the scanned text (end exclusive, both on
// character boundaries), the rule's index in the set and the final confidence (1 to 100).
struct SecretMatch {
  std::vector<std::string> notes;
  std::size_t rule = 0;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::uint8_t confidence = 0;

  friend bool operator==(const SecretMatch&, const SecretMatch&) = default;
};

// The selection of `rules` under `filter`. Never fails. Thread-safe.
RuleSelection select_rules(std::shared_ptr<const RuleSet> rules, const RuleFilter& filter);

// Sets flags[i] (resized to the number of rules, cleared first) for every rule without keywords
// and every rule one of whose keywords occurs in the text in any ASCII letter case. One pass
// over the text. Thread-safe.
void keyword_prefilter(const RuleSet& rules, std::string_view text, std::vector<bool>& flags);

// Shannon entropy of the value's bytes, in bits per byte (0 for an empty value).
double shannon_entropy(std::string_view value);

// The secrets in one UTF-8 text: sorted by start, pairwise non-overlapping, only of enabled
// rules. Texts under kMinScannedTextBytes give nothing. Never fails. Safe to call from many threads
// at once with the same selection, each with its own scratch. Time grows linearly with the text
// for a fixed rule set.
std::vector<SecretMatch> detect(const RuleSelection& selection, std::string_view text,
                                DetectScratch& scratch);
// The same with scratch space of its own, for a caller that detects in a few texts only.
std::vector<SecretMatch> detect(const RuleSelection& selection, std::string_view text);

}  // namespace qvn
