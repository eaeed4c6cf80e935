/*
 * Checks how the data folder is chosen, using a fake Platform whose env and profile_dir answers
 * each case sets. Further tests cover the private fallback folder under TMPDIR or XDG_RUNTIME_DIR,
 * which is accepted only at mode 0700 and not as a link. They also cover the paths derived from
 * QVN_HOME, the listing of user rule files, and the modes and error texts of ensure_private_dir.
 * FilesInsideFollowQvnHome changes the real process environment through setenv, so it does not use
 * the fake.
 */
#include "qvn/datadir.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "base/platform_fs.hpp"
#include "qvn/rules.hpp"
#include "support/temp_dir.hpp"

namespace qvn {
namespace {

namespace fs = std::filesystem;

// A process environment and profile folder of the test's choosing.
class FakeSystem : public platform::Platform {
 public:
  // Variables the fake reports. A name absent from the map reads as unset, while a name mapped to
  // an empty string reads as set but empty.
  std::map<std::string, std::string> vars;
  std::optional<fs::path> profile;

  // Returns nullopt only for names missing from the map, so an empty value stays distinct from an
  // unset one; the "QVN_HOME empty" case depends on this.
  std::optional<std::string> env(const char* name) const override {
    const auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  }
  std::optional<fs::path> profile_dir() const override { return profile; }
};

// Permission bits of p, without following a final link. Returns 0xFFFF when lstat fails, which no
// mode masked to 07777 can equal, so a missing path fails every mode comparison.
unsigned mode_of(const fs::path& p) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return 0xFFFF;
  return st.st_mode & 07777;
}

// Each case pins one rule. QVN_HOME is used verbatim, with spaces and relative paths kept, unless
// it is empty. A relative XDG_DATA_HOME is skipped in favour of the profile's .local/share.
// QVN_HOME beats XDG_DATA_HOME even when there is no profile.
TEST(DataDir, ChoiceOfFolder) {
  const struct {
    const char* what;
    std::map<std::string, std::string> vars;
    std::optional<fs::path> profile;
    fs::path want;
  } cases[] = {
      {"QVN_HOME as given", {{"QVN_HOME", "/srv/qvn"}}, "/home/u", "/srv/qvn"},
      {"QVN_HOME not trimmed", {{"QVN_HOME", "   "}}, "/home/u", "   "},
      {"QVN_HOME relative", {{"QVN_HOME", "data"}}, "/home/u", "data"},
      {"QVN_HOME empty",
       {{"QVN_HOME", ""}},
       "/home/u",
       "/home/u/.local/share/com.kaldrune.quorvane"},
      {"XDG data home", {{"XDG_DATA_HOME", "/xdg"}}, "/home/u", "/xdg/com.kaldrune.quorvane"},
      {"relative XDG ignored",
       {{"XDG_DATA_HOME", "rel"}},
       "/home/u",
       "/home/u/.local/share/com.kaldrune.quorvane"},
      {"QVN_HOME wins", {{"QVN_HOME", "/q"}, {"XDG_DATA_HOME", "/xdg"}}, std::nullopt, "/q"},
  };
  for (const auto& c : cases) {
    FakeSystem sys;
    sys.vars = c.vars;
    sys.profile = c.profile;
    EXPECT_EQ(data_dir(sys), c.want) << c.what;
  }
}

TEST(DataDir, PrivateFallbackWithoutProfile) {
  test::TempDir tmp;
  FakeSystem sys;
  // With no profile set, data_dir falls back to a per-user folder under TMPDIR named after the
  // effective uid; for uid 1000 that is tmp/qvn-1000.
  sys.vars["TMPDIR"] = tmp.path().string();
  const fs::path mine = tmp / ("qvn-" + std::to_string(::geteuid()));

  // Created 0700 on first use.
  EXPECT_EQ(data_dir(sys), mine / kDataDirName);
  EXPECT_EQ(mode_of(mine), 0700u);

  // Open to others: refused, no data folder.
  ASSERT_EQ(::chmod(mine.c_str(), 0755), 0);
  // An empty path means refusal. The folder is removed next so that the link case can take its
  // name.
  EXPECT_EQ(data_dir(sys), fs::path());
  ASSERT_EQ(::rmdir(mine.c_str()), 0);

  // A link planted in its place: refused.
  const fs::path elsewhere = tmp.mkdir("elsewhere");
  ASSERT_EQ(::chmod(elsewhere.c_str(), 0700), 0);
  // The link target is itself 0700, so only the link check can cause the refusal.
  tmp.symlink(elsewhere, mine.filename());
  EXPECT_EQ(data_dir(sys), fs::path());

  // A private runtime folder is preferred.
  const fs::path runtime = tmp.mkdir("runtime");
  ASSERT_EQ(::chmod(runtime.c_str(), 0700), 0);
  sys.vars["XDG_RUNTIME_DIR"] = runtime.string();
  EXPECT_EQ(data_dir(sys), runtime / kDataDirName);
  // Group bits alone make the runtime folder unacceptable. The TMPDIR candidate is still the
  // planted link at this point, so it gives no folder either.
  ASSERT_EQ(::chmod(runtime.c_str(), 0750), 0);
  EXPECT_EQ(data_dir(sys), fs::path());
}

TEST(DataDir, FilesInsideFollowQvnHome) {
  test::TempDir dir;
  const fs::path home = dir / "home";
  // The no-argument overloads read the process environment, so the test sets the real variable
  // here.
  ASSERT_EQ(::setenv("QVN_HOME", home.c_str(), 1), 0);
  EXPECT_EQ(data_dir(), home);
  EXPECT_EQ(rules_dir(), home / "rules");
  EXPECT_EQ(key_file_path(), home / "fingerprint.qvn-key");
  EXPECT_EQ(db_path(), home / "qvn.db");
  EXPECT_EQ(demo_dir(), home / "demo");
  // Nothing is created by asking.
  EXPECT_FALSE(fs::exists(home));
  EXPECT_TRUE(list_user_rule_files().empty());

  // Only names with a .toml ending in either case are expected back; notes.txt, x.toml.bak and the
  // bare .toml are skipped.
  for (const char* name : {"b.toml", "A.TOML", "a.toml", "notes.txt", ".toml", "x.toml.bak"}) {
    dir.write(fs::path("home/rules") / name, "");
  }
  dir.mkdir("home/rules/sub.toml");
  // A folder named sub.toml is still listed. The expected order is byte order, so A.TOML comes
  // before a.toml.
  const std::vector<fs::path> want = {home / "rules/A.TOML", home / "rules/a.toml",
                                      home / "rules/b.toml", home / "rules/sub.toml"};
  EXPECT_EQ(list_user_rule_files(), want);

  // A trailing separator in QVN_HOME does not double.
  ASSERT_EQ(::setenv("QVN_HOME", (home.string() + "/").c_str(), 1), 0);
  // Compared as strings, because path equality could hide a doubled separator.
  EXPECT_EQ(db_path().string(), home.string() + "/qvn.db");
  ::unsetenv("QVN_HOME");
}

TEST(DataDir, EnsurePrivateDirCreatesMissingFolders0700) {
  test::TempDir dir;
  const fs::path deep = dir / "a/b/c";
  ASSERT_TRUE(ensure_private_dir(deep).ok());
  for (const char* part : {"a", "a/b", "a/b/c"}) EXPECT_EQ(mode_of(dir / part), 0700u) << part;
  // Existing folders are accepted and left as they are.
  ASSERT_EQ(::chmod((dir / "a").c_str(), 0755), 0);
  EXPECT_TRUE(ensure_private_dir(deep).ok());
  EXPECT_EQ(mode_of(dir / "a"), 0755u);

  const fs::path file = dir.write("file", "x");
  auto blocked = ensure_private_dir(file / "sub");
  ASSERT_FALSE(blocked.ok());
  // The message carries the failing path, the system's text and the errno number in the form
  // os_error_text gives.
  EXPECT_EQ(blocked.error(),
            "cannot create folder " + (file / "sub").string() + ": Not a directory (os error 20)");
  auto not_dir = ensure_private_dir(file);
  ASSERT_FALSE(not_dir.ok());
  EXPECT_EQ(not_dir.error(),
            "cannot create folder " + file.string() + ": Not a directory (os error 20)");
}

}  // namespace
}  // namespace qvn
