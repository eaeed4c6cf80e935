/*
 * Tests how rule loading builds a RuleSet: the built-in packs are parsed in a fixed order, then
 * user files follow in the order given. Every read, parse, validation and duplicate-id problem is
 * collected instead of stopping at the first one. Helpers build a minimal rule table, reparse the
 * built-in packs, and list a set's ids so an expected order can be compared. Other cases cover the
 * built-in cache, which keeps a compile only once it succeeds, the size, type and encoding limits
 * on user files, and how errors are formatted with their source and rule id.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "qvn/rules.hpp"
#include "rules/builtin_packs.hpp"
#include "rules/rules_internal.hpp"
#include "support/temp_dir.hpp"

namespace qvn {
namespace {

namespace fs = std::filesystem;

// Builds one complete [[rule]] table with a fixed regex and every required field. The extra lines
// are appended inside the same table, so they set further fields of this rule. Concatenating
// several calls puts many rules in one file.
std::string rule_table(std::string_view id, std::string_view extra = "") {
  std::string t = "[[rule]]\nid = \"" + std::string(id) + "\"\nname = \"Rule " + std::string(id) +
                  "\"\ncategory = \"test\"\nseverity = \"medium\"\nregex = '''x_[0-9]+'''\n";
  t += extra;
  return t;
}

// The rules of the built-in packs, parsed the way a load does.
std::vector<CompiledRule> builtin_rules() {
  std::vector<CompiledRule> out;
  for (const BuiltinRulePack& pack : builtin_rule_packs()) {
    // Source names carry the "builtin:" prefix; the duplicate-id test below strips exactly those 8
    // characters to get the pack's file name.
    ParsedRules parsed = parse_rule_file(pack.text, "builtin:" + std::string(pack.file_name));
    // A pack with errors marks the test failed, but the helper still returns whatever rules
    // parsed.
    EXPECT_TRUE(parsed.errors.empty()) << pack.file_name;
    for (auto& r : parsed.rules) out.push_back(std::move(r));
  }
  return out;
}

std::vector<std::string> ids(const RuleSet& set) {
  std::vector<std::string> out;
  for (const auto& r : set.rules) out.push_back(r.id);
  return out;
}

TEST(BuiltinPacks, TenPacksInLoadOrder) {
  std::vector<std::string> names;
  // Load order is the order of this list, with custom.toml last.
  for (const auto& pack : builtin_rule_packs()) names.emplace_back(pack.file_name);
  const std::vector<std::string> want = {
      "passwords.toml",     "api-keys.toml",       "cloud.toml",          "databases.toml",
      "private-keys.toml",  "authentication.toml", "infrastructure.toml", "financial.toml",
      "personal-data.toml", "custom.toml"};
  EXPECT_EQ(names, want);
  // custom.toml is a template of comments only.
  EXPECT_TRUE(parse_rule_file(builtin_rule_packs().back().text, "custom.toml").rules.empty());
}

TEST(LoadRules, BuiltinPacksThenUserFilesInOrder) {
  test::TempDir dir;
  const fs::path b = dir.write("rules/b.toml", rule_table("user-b1") + rule_table("user-b2"));
  const fs::path a = dir.write("rules/a.toml", rule_table("user-a1", "keywords = [\"X_\"]\n"));
  // The files are passed as b then a, so the expected order follows the argument list and not the
  // file names.
  auto set = load_rules({b, a});
  ASSERT_TRUE(set.ok()) << format_rule_error(set.error().front());

  std::vector<std::string> want;
  for (const auto& r : builtin_rules()) want.push_back(r.id);
  const std::size_t builtin = want.size();
  // User rules come after every built-in rule, so user-a1 ends up at index builtin + 2.
  want.insert(want.end(), {"user-b1", "user-b2", "user-a1"});
  EXPECT_EQ(ids(*set.value()), want);

  const CompiledRule* rule = find_rule(set.value()->rules, "user-a1");
  ASSERT_NE(rule, nullptr);
  EXPECT_EQ(rule, &set.value()->rules[builtin + 2]);
  // Fields the table leaves out show the defaults a load fills in: confidence 70, no validator and
  // remediation "generic". The keywords come back lowercased (X_ becomes x_), and origin is the
  // file's path.
  RuleInfo want_info;
  want_info.id = "user-a1";
  want_info.name = "Rule user-a1";
  want_info.category = "test";
  want_info.severity = Severity::medium;
  want_info.confidence = 70;
  want_info.keywords = {"x_"};
  want_info.validator = ValidatorKind::none;
  want_info.remediation = "generic";
  want_info.origin = a.string();
  want_info.regex = "x_[0-9]+";
  EXPECT_EQ(rule_info(*rule), want_info);
  // find_rule matches the id exactly, so both an unknown id and a differently cased one give null.
  EXPECT_EQ(find_rule(set.value()->rules, "no-such-rule"), nullptr);
  EXPECT_EQ(find_rule(set.value()->rules, "USER-A1"), nullptr);
}

TEST(LoadRules, NoUserFilesGivesTheBuiltinRules) {
  auto set = load_rules({});
  ASSERT_TRUE(set.ok());
  std::vector<std::string> want;
  for (const auto& r : builtin_rules()) want.push_back(r.id);
  EXPECT_EQ(ids(*set.value()), want);
  // Pins the count of built-in rules, so adding or removing a rule in any pack changes this
  // number.
  EXPECT_EQ(want.size(), 98u);
}

TEST(LoadRules, BuiltinPacksAreKeptOnlyOnceTheyCompile) {
  int compiles = 0;
  // The cache calls this factory to compile the packs. The first call returns a failure; later
  // calls run the real compile.
  BuiltinRuleCache cache([&] {
    ++compiles;
    if (compiles > 1) return compile_builtin_packs();
    ParsedRules failed;  // as when memory ran short while a rule compiled
    failed.errors.push_back(
        RuleError{"builtin:cloud.toml", "the rule cannot be compiled", "aws-access-key-id"});
    return failed;
  });
  // The first load sees the failure and returns its single error. The failed result is not kept,
  // so the second load calls the factory again and succeeds. The third load reuses the kept set,
  // which leaves compiles at 2.
  auto first = load_rules_with({}, cache);
  ASSERT_FALSE(first.ok());
  EXPECT_EQ(first.error().size(), 1u);
  auto second = load_rules_with({}, cache);
  ASSERT_TRUE(second.ok()) << format_rule_error(second.error().front());
  auto third = load_rules_with({}, cache);
  ASSERT_TRUE(third.ok());
  EXPECT_EQ(compiles, 2);
  EXPECT_EQ((*third)->rules.size(), (*second)->rules.size());
  EXPECT_EQ((*third)->rules.front().regex, (*second)->rules.front().regex);  // shared, not rebuilt
}

TEST(LoadRules, EveryProblemOfEveryFileIsReported) {
  test::TempDir dir;
  const fs::path good = dir.write("good.toml", rule_table("fine"));
  const fs::path bad_rule = dir.write("bad.toml", rule_table("ok-one") + rule_table("Bad-Id"));
  const fs::path not_toml = dir.write("broken.toml", "[[rule]\n");
  const fs::path missing = dir / "missing.toml";
  // Four files are loaded: one clean, one with a bad id among good rules, one that is not TOML and
  // one that does not exist. The last three give one error each, in argument order, because
  // loading continues past every fault.
  auto set = load_rules({good, bad_rule, not_toml, missing});
  ASSERT_FALSE(set.ok());
  const RuleErrors& errors = set.error();
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0],
            (RuleError{bad_rule.string(), "id must be 1-64 chars of a-z, 0-9 and '-'", "Bad-Id"}));
  EXPECT_EQ(errors[1].source, not_toml.string());
  // Only the start of the TOML message is fixed; the rest carries the reader's position and
  // excerpt.
  EXPECT_EQ(errors[1].message.rfind("TOML: parse error at line 1", 0), 0u) << errors[1].message;
  EXPECT_EQ(errors[2],
            (RuleError{missing.string(), "cannot read: No such file or directory (os error 2)",
                       std::nullopt}));
  // format_rule_error writes "source [id]: message" when a rule id is known, and "source: message"
  // when it is not.
  EXPECT_EQ(format_rule_error(errors[0]),
            bad_rule.string() + " [Bad-Id]: id must be 1-64 chars of a-z, 0-9 and '-'");
  EXPECT_EQ(format_rule_error(errors[2]),
            missing.string() + ": cannot read: No such file or directory (os error 2)");
}

// Several texts compiled side by side come back in text order and, within a text, in file
// order, with each text's errors in place.
TEST(ParseRuleTexts, KeepsTextAndFileOrder) {
  std::string first, third;
  for (int i = 0; i < 12; ++i) first += rule_table("a-" + std::to_string(i));
  first += rule_table("Bad-One");
  third = rule_table("c-0") + rule_table("c-1", "confidence = 101\n") + rule_table("c-2");
  // The first text has twelve good rules and one bad id, the second is broken TOML, and the third
  // has one bad confidence. Results keep text order, then file order within each text.
  const ParsedRules parsed = parse_rule_texts({
      RuleText{first, "first.toml"},
      RuleText{"[[rule]\n", "second.toml"},
      RuleText{third, "third.toml"},
  });
  std::vector<std::string> got;
  for (const auto& r : parsed.rules) got.push_back(r.source + ":" + r.id);
  std::vector<std::string> want;
  for (int i = 0; i < 12; ++i) want.push_back("first.toml:a-" + std::to_string(i));
  want.insert(want.end(), {"third.toml:c-0", "third.toml:c-2"});
  EXPECT_EQ(got, want);
  ASSERT_EQ(parsed.errors.size(), 3u);
  EXPECT_EQ(parsed.errors[0].source, "first.toml");
  EXPECT_EQ(parsed.errors[0].rule_id, "Bad-One");
  EXPECT_EQ(parsed.errors[1].source, "second.toml");
  EXPECT_EQ(parsed.errors[1].message.rfind("TOML: ", 0), 0u);
  EXPECT_EQ(parsed.errors[2].source, "third.toml");
  EXPECT_EQ(parsed.errors[2].rule_id, "c-1");
}

// Each error names the id and where the rule it clashes with comes from.
TEST(LoadRules, DuplicateIdsBelongToTheLaterRule) {
  test::TempDir dir;
  const fs::path first = dir.write("1.toml", rule_table("same") + rule_table("other"));
  const fs::path second = dir.write("2.toml", rule_table("same") + rule_table("other-2"));
  const fs::path third =
      dir.write("3.toml", rule_table("other-2") + rule_table("own") + rule_table("own"));
  // Each error's source is the full path, but the message names only the file name of the earlier
  // rule. A clash inside one file gets its own wording.
  auto set = load_rules({first, second, third});
  ASSERT_FALSE(set.ok());
  const RuleErrors want = {
      RuleError{second.string(), "duplicate rule id \"same\": already used by 1.toml", "same"},
      RuleError{third.string(), "duplicate rule id \"other-2\": already used by 2.toml", "other-2"},
      RuleError{third.string(),
                "duplicate rule id \"own\": already used by an earlier rule of this file", "own"}};
  EXPECT_EQ(set.error(), want);
}

TEST(LoadRules, UserRuleCannotReuseABuiltinId) {
  const auto builtin = builtin_rules();
  // The test is skipped rather than failed when there is no built-in rule to clash with.
  if (builtin.empty()) GTEST_SKIP() << "the built-in packs hold no rules yet";
  test::TempDir dir;
  const fs::path file = dir.write("mine.toml", rule_table(builtin.front().id));
  auto set = load_rules({file});
  ASSERT_FALSE(set.ok());
  // substr(8) removes the "builtin:" prefix, leaving the pack file name as the message shows it.
  ASSERT_EQ(builtin.front().source.rfind("builtin:", 0), 0u);
  const RuleErrors want = {RuleError{file.string(),
                                     "duplicate rule id \"" + builtin.front().id +
                                         "\": already used by the built-in pack " +
                                         builtin.front().source.substr(8),
                                     builtin.front().id}};
  EXPECT_EQ(set.error(), want);
}

// User rule files are read only when they are regular files of at most 4 MiB of UTF-8, and
// no special file can make a load block or read without end.
TEST(LoadRules, UserFileLimits) {
  test::TempDir dir;
  const std::string body = rule_table("sized");
  // Returns a text of exactly size bytes: the rule table, a comment sign, 'p' padding and a final
  // newline, so the rule still parses at any size. For 4 MiB the text is 4194304 bytes.
  const auto padded = [&](std::size_t size) {
    std::string text = body + "#";
    text += std::string(size - text.size() - 1, 'p');
    text += '\n';
    return text;
  };
  const fs::path exact = dir.write("exact.toml", padded(4 * 1024 * 1024));
  const fs::path over = dir.write("over.toml", padded(4 * 1024 * 1024 + 1));
  const fs::path latin1 = dir.write("latin1.toml", "# caf\xE9\n");
  const fs::path fifo = dir.fifo("pipe.toml");
  // A symlink to a device and a dangling symlink show that the link's target, not the link itself,
  // decides the outcome.
  const fs::path device = dir.symlink("/dev/zero", "zero.toml");
  const fs::path folder = dir.mkdir("folder.toml");
  const fs::path dangling = dir.symlink(dir / "nowhere", "dangling.toml");

  // An absent message means the read must succeed.
  const struct {
    fs::path path;
    std::optional<std::string> message;
  } cases[] = {
      {exact, std::nullopt},
      {over, "rule file larger than 4 MiB"},
      {latin1, "cannot read: stream did not contain valid UTF-8"},
      {fifo, "cannot read: not a regular file"},
      {device, "cannot read: not a regular file"},
      {folder, "cannot read: Is a directory (os error 21)"},
      {dangling, "cannot read: No such file or directory (os error 2)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    auto text = read_user_rule_file(c.path);
    if (!c.message) {
      ASSERT_TRUE(text.ok()) << text.error();
      // The file at the limit is returned whole.
      EXPECT_EQ(text.value().size(), 4u * 1024 * 1024);
      continue;
    }
    ASSERT_FALSE(text.ok());
    EXPECT_EQ(text.error(), *c.message);
  }

  // The file at the limit loads and adds no error. The other two are reported in argument order,
  // and the size error has no "cannot read" prefix.
  auto set = load_rules({exact, folder, over});
  ASSERT_FALSE(set.ok());
  const RuleErrors want = {
      RuleError{folder.string(), "cannot read: Is a directory (os error 21)", std::nullopt},
      RuleError{over.string(), "rule file larger than 4 MiB", std::nullopt}};
  EXPECT_EQ(set.error(), want);
}

TEST(LoadRules, UnreadableFileIsReportedWithTheSystemText) {
  // The system refuses the file (root would read it anyway).
  struct Refusing : platform::Platform {
    // Every open fails with EACCES, so the error text comes from that system error code and not
    // from the real file's permissions.
    Result<platform::OpenedFile, std::error_code> open_regular(
        const fs::path&, const platform::OpenOptions&) const override {
      return Err{std::error_code(EACCES, std::system_category())};
    }
  } sys;
  test::TempDir dir;
  const fs::path file = dir.write("locked.toml", rule_table("locked"));
  auto text = read_user_rule_file(file, sys);
  ASSERT_FALSE(text.ok());
  EXPECT_EQ(text.error(), "cannot read: Permission denied (os error 13)");
}

TEST(LoadRules, SourceNameOfAPathThatIsNotUtf8) {
  test::TempDir dir;
  // The 0xFF byte makes the name invalid UTF-8, and the id "Bad" is rejected, so an error is
  // produced that carries the path as its source.
  const fs::path file = dir.write("bad\xFFname.toml", rule_table("Bad"));
  auto set = load_rules({file});
  ASSERT_FALSE(set.ok());
  // The source name is a lossy conversion: the invalid byte is replaced by the bytes shown, not
  // dropped or kept raw.
  EXPECT_EQ(set.error().at(0).source, (dir.path() / "bad\xEF\xBF\xBDname.toml").string());
}

}  // namespace
}  // namespace qvn
