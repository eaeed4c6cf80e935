// The rule gate: one pass over a text without a byte above 0x7F that tells which of many rules
// can match in it at all, so that only those are searched one by one.
//
// It is a Vectorscan database over the rules' ASCII forms. Vectorscan looks for the literal
// parts of every member at once and runs a member's remaining automaton only where its literals
// occur, so it reads a text many times faster than one search per rule, and, with a scratch space
// per thread, scales with the threads of a scan. The answer is never short: a member it does not
// report has no match in the text; one it reports may still have none (a member the engine cannot
// take as written is compiled in a wider form), and its own program settles that.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct hs_database;
struct hs_scratch;

namespace qvn {

class RuleGate;

// The working memory of gate passes on one thread: made for the last gate it served and grown
// when it serves another. Never used by two threads at once.
class GateScratch {
 public:
  GateScratch() = default;
  ~GateScratch();
  GateScratch(GateScratch&& other) noexcept;
  GateScratch& operator=(GateScratch&& other) noexcept;
  GateScratch(const GateScratch&) = delete;
  GateScratch& operator=(const GateScratch&) = delete;

 private:
  friend class RuleGate;
  hs_scratch* scratch_ = nullptr;
  const RuleGate* prepared_for_ = nullptr;
};

class RuleGate {
 public:
  // A gate over `patterns` (RE2 syntax, each the ASCII form of a rule; member i is
  // patterns[i]). A member the engine refuses as written is compiled in its wider prefilter
  // form. One that is not worth_gating, or that the engine refuses even so, is marked in
  // left_out() and never reported: its rule must be searched without the gate. Null when no
  // gate can be built (no member compiles, or the engine does not run on this processor).
  // Never throws.
  static std::shared_ptr<const RuleGate> compile(std::vector<std::string> patterns);

  // The gate written to `image` by image(); null when the bytes are not such an image or were
  // made for another engine version or processor. Never throws.
  static std::shared_ptr<const RuleGate> load(std::string_view image);

  // The gate as bytes, with its member patterns, for load().
  std::string image() const;

  const std::vector<std::string>& patterns() const { return patterns_; }
  const std::vector<bool>& left_out() const { return left_out_; }

  // Resizes hits to the number of members and sets hits[i] for every member that may match in
  // `text`, which must not hold a byte above 0x7F. When the engine fails on the text, every
  // member is marked, so a caller never skips a member that might match.
  void match(std::string_view text, GateScratch& scratch, std::vector<bool>& hits) const;
  // The same as the ascending numbers of those members (in `ids`, cleared first).
  void match_ids(std::string_view text, GateScratch& scratch,
                 std::vector<std::uint32_t>& ids) const;

  RuleGate(hs_database* db, std::vector<std::string> patterns, std::vector<bool> left_out);
  ~RuleGate();
  RuleGate(const RuleGate&) = delete;
  RuleGate& operator=(const RuleGate&) = delete;

 private:
  hs_database* db_;
  std::vector<std::string> patterns_;
  std::vector<bool> left_out_;
};

// What the pattern engine's compile of one member costs, measured on the pattern's text (RE2
// syntax) before the engine sees it.
// - `analysis`: the engine's analysis of a repeated group visits what the group holds about
//   twice per repeat around it, so the work doubles with each level of repeats nested around an
//   element: the sum over the pattern's elements of 2 to the number of repeats (`*`, `+`,
//   counted) around each. Groups of starred groups nested thirty deep keep it busy for minutes.
// - `unrolled`: a counted repeat of more than one element is laid out as that many copies of
//   it (nested counts multiply), and the compile's later steps grow faster than that size: the
//   elements after every such copy is made. A counted repeat of one element (`[a-z]{20,40}`)
//   is kept as one piece and counts once.
struct GateCost {
  std::uint64_t analysis = 0;
  std::uint64_t unrolled = 0;
};
GateCost gate_cost(std::string_view pattern);

// Whether the engine may be given a member of that cost: the engine's compile of one such
// member takes milliseconds, where each step past the bounds may double it. A member beyond
// them is left out of the gate, and its rule searched on its own.
bool gate_can_take(const GateCost& cost);

// Whether a rule whose ASCII form is `ascii_pattern` (RE2 syntax) belongs in a gate: every match
// of it must hold a literal of at least two bytes (such as the "pw" of a password phrase), which
// the gate looks for first. A pattern of classes alone, or whose literals can be as short as an
// "@", would have the gate read every byte the slow way; such a rule is searched on its own
// when its keywords occur.
bool worth_gating(std::string_view ascii_pattern);

// The member pattern that reports `keyword` (lower case) in any ASCII letter case.
std::string keyword_pattern(std::string_view keyword);

// Whether every match of `ascii_pattern` (RE2 syntax) holds one of `keywords` (lower case) in
// some ASCII letter case: then a text in which the pattern matches holds one of its keywords.
// False when that cannot be shown.
bool match_holds_keyword(std::string_view ascii_pattern, const std::vector<std::string>& keywords);

// The answers of match_holds_keyword for the given (ASCII pattern, keywords) pairs as bytes, for
// keyword_claim_in to look up later.
std::string keyword_claims(
    const std::vector<std::pair<std::string, std::vector<std::string>>>& rules);

// The answer `claims` holds for the pair, or none when it does not hold the pair (or is not such
// bytes).
std::optional<bool> keyword_claim_in(std::string_view claims, std::string_view ascii_pattern,
                                     const std::vector<std::string>& keywords);

}  // namespace qvn
