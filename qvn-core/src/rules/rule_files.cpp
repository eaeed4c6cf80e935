/*
 * Loads rule sets: the built-in packs, compiled once and cached, and user rule files, each read
 * with size and UTF-8 checks, with the .toml files of the rules folder listed in name order.
 * load_rules_with gathers the built-in rules first, then each user file in the order given,
 * collecting rules and errors side by side. A single error from any source fails the whole load,
 * so a rule set is never built from part of the rules.
 */
#include "rules/rules_internal.hpp"

#include <algorithm>
#include <mutex>
#include <optional>
#include <utility>

#include "base/platform_fs.hpp"
#include "base/unicode.hpp"
#include "base/utf8.hpp"
#include "qvn/datadir.hpp"
#include "rules/builtin_packs.hpp"

namespace qvn {

Result<std::string, std::string> read_user_rule_file(const std::filesystem::path& path,
                                                     const platform::Platform& sys) {
  const std::string cannot = "cannot read: ";
  // Links are followed: a rules folder may hold links to shared rule files.
  auto opened = sys.open_regular(path, platform::OpenOptions{.follow_links = true});
  if (!opened) return Err(cannot + platform::os_error_text(opened.error()));
  // The size is checked from stat before reading and again after, since the file may grow in
  // between; reading at most one byte past the limit is enough for that second check to see it.
  if (opened->stat.size > kMaxRuleFileBytes) return Err(std::string("rule file larger than 4 MiB"));
  std::string text;
  if (auto read = platform::read_full(opened->fd, text, kMaxRuleFileBytes + 1, opened->stat.size);
      !read) {
    return Err(cannot + platform::os_error_text(read.error()));
  }
  if (text.size() > kMaxRuleFileBytes) return Err(std::string("rule file larger than 4 MiB"));
  // Text that is not valid UTF-8 is refused with the same "cannot read" prefix as I/O failures.
  if (!is_valid_utf8(text)) return Err(cannot + "stream did not contain valid UTF-8");
  return text;
}

ParsedRules compile_builtin_packs() {
  const auto packs = builtin_rule_packs();
  std::vector<std::string> sources;
  sources.reserve(packs.size());  // the texts below refer to these strings
  std::vector<RuleText> texts;
  for (const BuiltinRulePack& pack : packs) {
    sources.push_back("builtin:" + std::string(pack.file_name));
    // Their tests compile every rule at once (as parse_rule_file does), so the Unicode
    // programs, which few texts need, can wait for first use.
    texts.push_back(RuleText{pack.text, sources.back(), FullProgram::on_first_use});
  }
  return parse_rule_texts(texts);
}

ParsedRules BuiltinRuleCache::get() {
  std::lock_guard lock(mu_);
  // kept_ is set only from a compile without errors, so a failed compile is tried again on the
  // next call; the lock makes concurrent first calls compile once.
  if (kept_) return *kept_;
  ParsedRules compiled = compile_();
  if (compiled.errors.empty()) kept_ = compiled;
  return compiled;
}

Result<std::shared_ptr<const RuleSet>, RuleErrors> load_rules_with(
    const std::vector<std::filesystem::path>& user_files, BuiltinRuleCache& builtin) {
  std::vector<CompiledRule> rules;
  RuleErrors errors;
  auto take = [&](ParsedRules parsed) {
    for (auto& r : parsed.rules) rules.push_back(std::move(r));
    for (auto& e : parsed.errors) errors.push_back(std::move(e));
  };
  // The built-in rules and errors come first, ahead of those of any user file.
  take(builtin.get());
  for (const auto& path : user_files) {
    const std::string source = platform::display_path(path);
    auto text = read_user_rule_file(path);
    if (!text) {
      // An unreadable file is recorded with no rule id, and the remaining files are still read.
      errors.push_back(RuleError{source, std::move(text).error(), std::nullopt});
      continue;
    }
    take(parse_rule_file(text.value(), source));
  }
  // Any error, built-in or user, discards every rule gathered.
  if (!errors.empty()) return Err(std::move(errors));
  return compile_rules(std::move(rules));
}

Result<std::shared_ptr<const RuleSet>, RuleErrors> load_rules(
    const std::vector<std::filesystem::path>& user_files) {
  // The built-in packs never change while the program runs: compiled once, then copied (the
  // copies share the compiled expressions).
  static BuiltinRuleCache builtin(compile_builtin_packs);
  return load_rules_with(user_files, builtin);
}

bool has_toml_extension(std::string_view file_name) {
  const std::size_t dot = file_name.rfind('.');
  // dot == 0 turns away a name that is only an extension, such as ".toml"; the match is
  // case-insensitive, so "keys.TOML" passes and "keys.tomlx" fails.
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view ext = file_name.substr(dot + 1);
  if (ext.size() != 4) return false;
  for (std::size_t i = 0; i < 4; ++i) {
    if (unicode::ascii_lower(ext[i]) != "toml"[i]) return false;
  }
  return true;
}

std::optional<std::filesystem::path> next_toml_entry(std::filesystem::directory_iterator& listing) {
  const std::filesystem::directory_iterator end;
  while (listing != end) {
    std::filesystem::path path = listing->path();
    std::error_code ec;
    // The listing is moved on before the path is returned, so the next call starts at the next
    // entry; on an error the listing ends, but the entry already taken is still checked.
    listing.increment(ec);
    if (ec) listing = end;
    if (has_toml_extension(path.filename().native())) return path;
  }
  return std::nullopt;
}

std::vector<std::filesystem::path> list_rule_files_in(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> out;
  // An empty folder path, or a folder that cannot be opened, gives an empty list rather than an
  // error.
  if (folder.empty()) return out;
  std::error_code ec;
  std::filesystem::directory_iterator listing(folder, ec);
  if (ec) return out;
  while (auto path = next_toml_entry(listing)) out.push_back(std::move(*path));
  std::stable_sort(out.begin(), out.end(),
                   [](const std::filesystem::path& a, const std::filesystem::path& b) {
                     // Sorting by file name bytes makes the order of the files, and so of their
                     // rules and errors, independent of the directory's listing order.
                     return a.filename().native() < b.filename().native();
                   });
  return out;
}

std::vector<std::filesystem::path> list_user_rule_files() {
  return list_rule_files_in(rules_dir());
}

}  // namespace qvn
