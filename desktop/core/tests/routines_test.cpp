// The shared routines: the store and agent homes of the current mode, the active rule set,
// checking a rule editor text, finding the code editor and resolving a finding to its file.

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "core/app/mode.hpp"
#include "core/app/state.hpp"
#include "core/commands/routines.hpp"
#include "core/jobs/scan_job.hpp"
#include "support/app_fixture.hpp"

namespace qvn::app {
namespace {

namespace fs = std::filesystem;

// Uses AppTest's state_, dir_ and its data() and claude() folders as they are; the plain TESTs
// further down need no app state.
class RoutinesTest : public test::AppTest {};

TEST_F(RoutinesTest, DemoModeSwitchesStoreAndHomesButNotRules) {
  ASSERT_TRUE(open_app_store(state_).ok());
  EXPECT_TRUE(fs::is_regular_file(data() / "qvn.db"));
  // Opening the normal store makes no demo folder.
  EXPECT_FALSE(fs::exists(data() / "demo"));
  const auto normal = agent_roots(current_mode(state_));
  ASSERT_EQ(normal.size(), 2u);
  EXPECT_EQ(normal[0].root, claude());
  EXPECT_EQ(normal[0].root_origin, "CLAUDE_CONFIG_DIR");

  // With demo set, the next open_app_store puts the database under data()/demo, and agent_roots
  // gives the two demo homes with origin "demo" in place of the configured ones.
  state_.demo = true;
  ASSERT_TRUE(open_app_store(state_).ok());
  EXPECT_TRUE(fs::is_regular_file(data() / "demo" / "qvn.db"));
  EXPECT_EQ(
      agent_roots(current_mode(state_)),
      (std::vector<AgentRoot>{{data() / "demo" / "home" / "claude", "demo", AgentKind::claude_code},
                              {data() / "demo" / "home" / "codex", "demo", AgentKind::codex}}));

  // Rule files come from the data folder's rules folder in demo mode too.
  dir_.write("data/demo/rules/broken.toml", "this is not toml [");
  // The broken file sits under data/demo/rules, which load_rule_set does not read, so the set
  // still loads; the same text under data/rules fails it.
  ASSERT_TRUE(load_rule_set().ok());
  dir_.write("data/rules/broken.toml", "this is not toml [");
  auto broken = load_rule_set();
  ASSERT_FALSE(broken.ok());
  // rfind(x, 0) == 0 is a prefix test: the error must begin with the broken file's path.
  EXPECT_EQ(broken.error().rfind((data() / "rules" / "broken.toml").string(), 0), 0u)
      << broken.error();
}

// One TOML [[rule]] table; joining two calls gives a file with two rules, and a severity outside
// the allowed ones makes the rule invalid.
std::string team_rule(std::string_view id, std::string_view severity = "high") {
  return "[[rule]]\nid = \"" + std::string(id) +
         "\"\nname = \"Team token\"\ncategory = \"custom\"\nseverity = \"" + std::string(severity) +
         "\"\nregex = 'team_[a-z0-9]{24}'\nkeywords = [\"team_\"]\n";
}

TEST_F(RoutinesTest, RuleSetErrorsOnePerLine) {
  dir_.write("data/rules/a.toml", team_rule("team-token"));
  ASSERT_TRUE(load_rule_set().ok());

  // The same id in two files fails the set.
  dir_.write("data/rules/b.toml", team_rule("team-token"));
  // The id clash spans a.toml and b.toml, and the error names the id in brackets followed by ": ".
  auto repeated = load_rule_set();
  ASSERT_FALSE(repeated.ok());
  EXPECT_NE(repeated.error().find("[team-token]: "), std::string::npos) << repeated.error();

  // Two bad rules in one file: two lines, in file order, none after the last.
  fs::remove(data() / "rules" / "b.toml");
  // Both severities are invalid, so the error text must hold one line per rule, in file order,
  // each starting with c.toml's path and the rule id.
  dir_.write("data/rules/c.toml", team_rule("loud-1", "loud") + team_rule("loud-2", "louder"));
  auto failed = load_rule_set();
  ASSERT_FALSE(failed.ok());
  const std::string c = (data() / "rules" / "c.toml").string();
  const std::string& text = failed.error();
  const auto newline = text.find('\n');
  ASSERT_NE(newline, std::string::npos) << text;
  EXPECT_EQ(text.rfind(c + " [loud-1]: ", 0), 0u) << text;
  EXPECT_EQ(text.substr(newline + 1).rfind(c + " [loud-2]: ", 0), 0u) << text;
  // No newline after the last line, so splitting the text on newlines leaves no empty last entry.
  EXPECT_NE(text.back(), '\n');
}

TEST(RuleValidationTest, TextsAndJson) {
  const std::string good = team_rule("team-token");
  const std::string clash = team_rule("github-token");  // an id of the built-in packs
  const std::string bad = team_rule("bad-one", "loud");
  // Empty text counts as valid with zero rules.
  const RuleValidation empty = validate_rule_text("");
  EXPECT_EQ(empty, (RuleValidation{true, 0, {}}));
  EXPECT_EQ(rule_validation_json(empty), R"({"valid":true,"rules":0,"errors":[]})");

  EXPECT_EQ(validate_rule_text(good), (RuleValidation{true, 1, {}}));

  // A clash with a built-in pack's id still counts the rule (rules is 1) but makes the text
  // invalid, naming the text custom.toml.
  const RuleValidation repeated = validate_rule_text(clash);
  EXPECT_FALSE(repeated.valid);
  EXPECT_EQ(repeated.rules, 1u);
  ASSERT_EQ(repeated.errors.size(), 1u);
  EXPECT_EQ(repeated.errors[0],
            "custom.toml [github-token]: duplicate rule id \"github-token\": already used by the "
            "built-in pack authentication.toml");

  // One bad rule next to a good one drops the count to zero, and only the bad rule gets an error.
  const RuleValidation half = validate_rule_text(good + bad);
  EXPECT_FALSE(half.valid);
  EXPECT_EQ(half.rules, 0u);
  ASSERT_EQ(half.errors.size(), 1u);
  EXPECT_EQ(half.errors[0].rfind("custom.toml [bad-one]: ", 0), 0u) << half.errors[0];
  // Parsing into nlohmann::json sorts the keys, so the comparison ignores the order the reply
  // writes them in.
  const auto json = nlohmann::json::parse(rule_validation_json(half));
  EXPECT_EQ(json.dump(),
            nlohmann::json({{"errors", half.errors}, {"rules", 0}, {"valid", false}}).dump());
}

TEST(CodeEditorTest, EnvironmentCandidatesMustBeAbsoluteRegularFiles) {
  test::TempDir dir;
  const fs::path local_exe = dir / "local/Programs/Microsoft VS Code/Code.exe";
  const fs::path program_exe = dir / "pf/Microsoft VS Code/Code.exe";
  // Any content makes a regular file; "#!" only keeps it non-empty.
  dir.write("local/Programs/Microsoft VS Code/Code.exe", "#!");
  dir.write("pf/Microsoft VS Code/Code.exe", "#!");
  dir.mkdir("folder/Programs/Microsoft VS Code/Code.exe");
  fs::create_directory_symlink(dir / "local", dir / "via-link");

  struct Case {
    std::optional<std::string> local;
    std::optional<std::string> program_files;
    std::optional<fs::path> found;
  };
  // LOCALAPPDATA is tried before ProgramFiles: with both usable, the first case expects the local
  // copy.
  const std::vector<Case> cases = {
      {(dir / "local").string(), (dir / "pf").string(), local_exe},
      {std::nullopt, (dir / "pf").string(), program_exe},
      // A folder named Code.exe is passed over.
      {(dir / "folder").string(), (dir / "pf").string(), program_exe},
      // Links are followed.
      {(dir / "via-link").string(), std::nullopt,
       dir / "via-link/Programs/Microsoft VS Code/Code.exe"},
      // Empty and relative values are ignored, never resolved against the working folder.
      {"", (dir / "pf").string(), program_exe},
      {"local", (dir / "pf").string(), program_exe},
  };
  // A system-wide VS Code may be found when the environment gives nothing, so the last check runs
  // only on machines without one.
  const bool system_code = fs::exists("/usr/bin/code") || fs::exists("/usr/share/code/bin/code") ||
                           fs::exists("/snap/bin/code");
  for (const Case& c : cases) {
    // Stands in for reading the environment: only the two variables of the case are set.
    auto env = [&](const char* name) -> std::optional<std::string> {
      if (std::string_view(name) == "LOCALAPPDATA") return c.local;
      if (std::string_view(name) == "ProgramFiles") return c.program_files;
      return std::nullopt;
    };
    EXPECT_EQ(find_code_editor(env), c.found) << c.local.value_or("(unset)");
  }
  if (!system_code) {
    EXPECT_EQ(find_code_editor([](const char*) { return std::optional<std::string>(""); }),
              std::nullopt);
  }
}

TEST_F(RoutinesTest, ResolveFindingFileNeedsACurrentFindingAndARegularFile) {
  const fs::path file =
      dir_.write("claude/projects/p/s.jsonl",
                 test::user_record("/w/p", "key " + test::fake_token("ghp_", 36, 5)));
  ASSERT_TRUE(run_scan_job(state_, ScanOptions{.mode = "full"}, false).ok());
  std::string id;
  {
    auto store = open_app_store(state_);
    auto loaded = load_state(*store);
    ASSERT_EQ(loaded->findings.size(), 1u);
    id = loaded->findings[0].id;
  }
  auto found = resolve_finding_file(state_, id);
  ASSERT_TRUE(found.ok()) << found.error();
  EXPECT_EQ(found->path, file.string());
  EXPECT_EQ(found->line, 1u);

  struct Case {
    std::string label;
    std::function<void()> change;
    std::string id;
    std::string error;
  };
  // The id with a trailing blank must not match, so ids are not trimmed.
  const std::vector<Case> cases = {
      {"unknown id", [] {}, "00000000000000000000", "finding not found"},
      {"id with a blank", [] {}, id + " ", "finding not found"},
      {"file replaced by a folder",
       [&] {
         fs::remove(file);
         fs::create_directory(file);
       },
       id, "the file no longer exists"},
      {"file replaced by a pipe",
       [&] {
         fs::remove(file);
         ::mkfifo(file.c_str(), 0600);
       },
       id, "the file no longer exists"},
      {"file deleted", [&] { fs::remove(file); }, id, "the file no longer exists"},
  };
  // The cases run in order on the same path, each change acting on what the last left: the folder
  // is removed before the pipe is made, and the pipe before the plain deletion.
  for (const Case& c : cases) {
    c.change();
    auto resolved = resolve_finding_file(state_, c.id);
    ASSERT_FALSE(resolved.ok()) << c.label;
    EXPECT_EQ(resolved.error(), c.error) << c.label;
  }

  // Hidden by an exception: not a current finding.
  dir_.write("claude/projects/p/s.jsonl", "{}");
  {
    auto store = open_app_store(state_);
    // The file is a regular file again and no scan has run, so the finding is still stored; a path
    // exception on "/p/", which the file's path contains, hides it, and resolve then reports not
    // found rather than a file problem.
    ASSERT_TRUE(insert_exception(*store, "path", "/p/", "test", std::nullopt).ok());
  }
  auto hidden = resolve_finding_file(state_, id);
  ASSERT_FALSE(hidden.ok());
  EXPECT_EQ(hidden.error(), "finding not found");
}

}  // namespace
}  // namespace qvn::app
