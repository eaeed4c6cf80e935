// Writes the rule gate of the built-in packs as a C++ source that defines builtin_gate_image(),
// and the answers of match_holds_keyword for their rules as builtin_keyword_claims().
// Usage: qvn-rule-gate-image OUT.cpp
//
// Run at build time: compiling the gate takes a good part of a second, loading its image a
// millisecond. When no gate can be made here (the engine does not run on this processor), the
// image is empty and the library compiles a gate when it loads the rules.
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rules/builtin_packs.hpp"
#include "rules/rules_internal.hpp"

namespace qvn {
// This program makes the image and the claims, so it has neither.
std::string_view builtin_gate_image() { return {}; }
std::string_view builtin_keyword_claims() { return {}; }
}  // namespace qvn

namespace {

// The bytes as adjacent string literals of 64 bytes each, every byte escaped.
std::string literal(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 4 + bytes.size() / 16 + 8);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % 64 == 0) out.append(i == 0 ? "    \"" : "\"\n    \"");
    const auto b = static_cast<unsigned char>(bytes[i]);
    out.append({'\\', 'x', kHex[b >> 4], kHex[b & 15]});
  }
  out.append(bytes.empty() ? "    \"\"" : "\"");
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qvn-rule-gate-image OUT.cpp\n");
    return 2;
  }
  const qvn::ParsedRules parsed = qvn::compile_builtin_packs();
  if (!parsed.errors.empty()) {
    std::fprintf(stderr, "qvn-rule-gate-image: %s\n",
                 qvn::format_rule_error(parsed.errors.front()).c_str());
    return 1;
  }
  std::string image;
  if (const auto gate = qvn::RuleGate::compile(qvn::gate_patterns(parsed.rules))) {
    image = gate->image();
  } else {
    std::fprintf(stderr,
                 "qvn-rule-gate-image: no gate on this processor; it is compiled at load\n");
  }
  std::vector<std::pair<std::string, std::vector<std::string>>> keyed;
  for (const qvn::CompiledRule& rule : parsed.rules) {
    if (rule.deep_only || rule.keywords.empty()) continue;
    keyed.emplace_back(rule.regex->ascii_engine().pattern(), rule.keywords);
  }
  const std::string claims = qvn::keyword_claims(keyed);
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << "// Made at build time by qvn-rule-gate-image from the built-in packs. Do not edit.\n"
      << "#include \"rules/builtin_packs.hpp\"\n\n"
      << "namespace qvn {\nnamespace {\n\nconstexpr char kImage[] =\n"
      << literal(image) << ";\n\n}  // namespace\n\n"
      << "std::string_view builtin_gate_image() { return {kImage, " << image.size() << "}; }\n\n"
      << "namespace {\n\nconstexpr char kClaims[] =\n"
      << literal(claims) << ";\n\n}  // namespace\n\n"
      << "std::string_view builtin_keyword_claims() { return {kClaims, " << claims.size()
      << "}; }\n\n"
      << "}  // namespace qvn\n";
  out.close();
  if (!out) {
    std::fprintf(stderr, "qvn-rule-gate-image: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
