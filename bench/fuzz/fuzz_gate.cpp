// Fuzzes detection over the built-in packs, for normal and deep scans: the gate (with both its
// passes, the second searching only near its members' anchors, or its first pass alone, before
// or after the keyword search, over a text or, for one with bytes above 0x7F, over its proxies)
// and the ASCII forms of the rules must never change a finding.
// Aborts when the findings with the gate differ from those of searching every woken rule (also
// with the text moved elsewhere in memory), or when a rule's ASCII form and full program disagree
// on an ASCII text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "qvn/detect.hpp"
#include "qvn/rules.hpp"
#include "rules/rules_internal.hpp"

namespace {

struct Sets {
  std::shared_ptr<const qvn::RuleSet> gated;
  std::shared_ptr<const qvn::RuleSet> first_pass;  // the gate without its rest
  std::shared_ptr<const qvn::RuleSet> plain;
};

const Sets& sets() {
  static const Sets s = [] {
    auto loaded = qvn::load_rules({});
    if (!loaded) std::abort();
    auto plain = std::make_shared<qvn::RuleSet>(*loaded.value());
    plain->gate = nullptr;
    plain->gate_rest = nullptr;
    auto first_pass = std::make_shared<qvn::RuleSet>(*loaded.value());
    first_pass->gate_rest = nullptr;
    return Sets{loaded.value(), first_pass, plain};
  }();
  return s;
}

std::vector<std::size_t> flatten(const std::vector<qvn::SecretMatch>& matches) {
  std::vector<std::size_t> out;
  for (const auto& m : matches) {
    out.insert(out.end(), {m.rule, static_cast<std::size_t>(m.start),
                           static_cast<std::size_t>(m.end), m.confidence});
  }
  return out;
}

std::vector<std::size_t> spans(const qvn::CompiledRegex& re, std::string_view text, bool ascii) {
  std::vector<std::size_t> out;
  re.for_each_match(
      text,
      [&](const std::vector<qvn::GroupSpan>& groups) {
        for (const auto& g : groups) out.insert(out.end(), {g.matched, g.start, g.end});
        return out.size() < 3000;
      },
      ascii);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const Sets& s = sets();
  qvn::RuleFilter deep;
  deep.deep = true;
  static qvn::DetectScratch scratch;  // a worker's, kept across inputs
  // The same text at a place within a 64-byte line of memory that its last byte chooses: where
  // a text lies must not change what the gate reports.
  static std::vector<char> room;
  room.resize(size + 128);
  const auto line = (64 - reinterpret_cast<std::uintptr_t>(room.data()) % 64) % 64;
  char* moved = room.data() + line + (size > 0 ? data[size - 1] % 64 : 0);
  if (size > 0) std::memcpy(moved, data, size);
  const std::string_view moved_text(moved, size);
  // A normal scan lets a long ASCII text go through the gate before any keyword search; a deep
  // one runs rules outside the gate, so its texts start with the keyword search.
  for (const qvn::RuleFilter& filter : {qvn::RuleFilter{}, deep}) {
    const auto want = flatten(qvn::detect(qvn::select_rules(s.plain, filter), text));
    for (const auto& set : {s.gated, s.first_pass}) {
      for (const std::string_view input : {text, moved_text}) {
        if (flatten(qvn::detect(qvn::select_rules(set, filter), input, scratch)) != want) {
          std::abort();
        }
      }
    }
  }
  if (qvn::is_ascii(text)) {
    for (const auto& rule : s.gated->rules) {
      if (spans(*rule.regex, text, true) != spans(*rule.regex, text, false)) std::abort();
    }
  }
  return 0;
}
