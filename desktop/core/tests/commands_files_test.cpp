// The commands that write files (reports, redacted copies) and start outside programs (the
// editor, the file manager), driven through the real dispatcher. Outside programs are stub
// scripts written by the test that record their argument vectors.

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <map>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/app/command_router.hpp"
#include "core/app/command_table.hpp"
#include "core/app/dispatcher.hpp"
#include "core/app/mode.hpp"
#include "core/commands/routines.hpp"
#include "core/jobs/scan_job.hpp"
#include "core/platform/file_replace.hpp"
#include "qvn/report.hpp"
#include "support/app_fixture.hpp"
#include "support/fake_file_manager.hpp"

namespace qvn::app {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

// The path as a JSON string literal, with quotes and escapes, which is the form in which
// export_report's reply returns the path it wrote.
std::string json_string(const fs::path& path) { return Json(path.string()).dump(); }

// The argument vectors a stub program recorded, one per run, in the order of the runs.
std::vector<std::vector<std::string>> recorded_runs(const fs::path& log) {
  // runs starts with one empty vector that gathers lines until the first "--end--", and each
  // marker opens the next vector. The last vector, always empty after a trailing marker, is
  // popped. For example, "a", "--end--", "b", "--end--" gives [[a],[b],[]] and then [[a],[b]]. An
  // empty log gives no runs.
  std::vector<std::vector<std::string>> runs(1);
  std::istringstream in(read_file(log));
  for (std::string line; std::getline(in, line);) {
    if (line == "--end--") {
      runs.emplace_back();
    } else {
      runs.back().push_back(line);
    }
  }
  runs.pop_back();
  return runs;
}

// Children of this process that have ended and were not reaped.
std::size_t zombie_children() {
  std::size_t count = 0;
  const std::string self = std::to_string(::getpid());
  // Reads the stat text of every /proc entry and counts those in state Z whose parent is this
  // process.
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string stat = read_file(entry.path() / "stat");
    // The command name sits in parentheses and may itself hold spaces or parentheses, so the
    // search is from the last ')'. After ") " come the state and the parent's id.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 2));
    std::string state;
    std::string parent;
    fields >> state >> parent;
    if (state == "Z" && parent == self) ++count;
  }
  return count;
}

class CommandsFilesTest : public test::AppTest {
 protected:
  // A missing reply is recorded as a test failure, and a default Reply is returned so that the
  // caller's own checks still run.
  Reply call(std::string_view name, const Json& args) {
    std::optional<Reply> reply = test::dispatch_and_wait(dispatcher_, name, args.dump());
    EXPECT_TRUE(reply) << name;
    return reply.value_or(Reply{});
  }

  // A transcript with one fake token, scanned; returns its finding.
  Finding scanned_finding(const fs::path& rel) {
    // Writes one user record holding one token, runs a full scan on this thread without
    // notification, then looks up the saved finding by its absolute path.
    dir_.write(rel, test::user_record("/w/p", "key " + test::fake_token("ghp_", 36, 7)) + "\n");
    EXPECT_TRUE(run_scan_job(state_, ScanOptions{.mode = "full"}, false).ok());
    auto store = open_app_store(state_);
    auto loaded = load_state(*store);
    for (const Finding& f : loaded->findings) {
      if (f.location.path == (dir_ / rel).string()) return f;
    }
    ADD_FAILURE() << "no finding in " << rel;
    return {};
  }

  // A stub program that appends each argument on a line of `log`, then whether descriptor 200 of
  // the caller reached it, then "--end--", in one write (runs started side by side must not
  // interleave), and exits with the number in `status`.
  fs::path stub(const std::string& name, const fs::path& at, int status = 0) {
    // The script adds each argument and a newline to out, adds "leaked" when descriptor 200 is
    // open in it, and appends everything with one printf. The log path is quoted in single quotes,
    // so the test's folder must hold none.
    const fs::path log = dir_ / (name + ".log");
    const std::string script =
        "#!/bin/sh\nout=''\nfor a in \"$@\"; do out=\"$out$a\n\"; done\n"
        "if [ -e /proc/$$/fd/200 ]; then out=\"${out}leaked\n\"; fi\n"
        "printf '%s--end--\\n' \"$out\" >> '" +
        log.string() + "'\nexit " + std::to_string(status) + "\n";
    fs::create_directories(at.parent_path());
    std::ofstream(at) << script;
    // Only the owner may run the script, which is enough for the test process.
    fs::permissions(at, fs::perms::owner_all);
    return log;
  }

  // Built over the fixture's state, so commands see the same data folder and launcher settings
  // that the tests change.
  Dispatcher dispatcher_{state_, 2};
};

// Each case must fail with exactly its text. Afterwards, no file exists at out or its .zst names,
// and the FIFO is still a FIFO, so no refused request wrote or replaced anything.
TEST_F(CommandsFilesTest, ArgumentsAndErrorTexts) {
  const fs::path file = dir_.write("plain.txt", "nothing here\n");
  const fs::path fifo = dir_ / "pipe";
  // Opening a FIFO for writing with no reader would block, so this case shows that a non-regular
  // target is refused without being opened.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string out = (dir_ / "r.json").string();
  // Built with an explicit length of 5, so the NUL byte stays inside the std::string; a plain
  // literal would end at the NUL.
  const std::string nul_tail("\0.txt", 5);
  struct Case {
    std::string name;
    Json args;
    std::string error;
  };
  // In order, the cases cover missing keys and wrong types, which get the decoder's text. Next
  // come formats the command does not know (a leading space is not trimmed) and locations that are
  // relative, missing, below a file, a folder or a FIFO. Then come embedded NULs, targets that are
  // not regular files, .zst names in any case, and unknown finding ids.
  const std::vector<Case> cases = {
      {"export_report", Json::object(),
       "invalid args `format` for command `export_report`: command export_report missing "
       "required key format"},
      {"export_report",
       {{"format", "json"}},
       "invalid args `path` for command `export_report`: command export_report missing required "
       "key path"},
      {"export_report",
       {{"format", 1}, {"path", out}},
       "invalid args `format` for command `export_report`: invalid type: integer `1`, expected a "
       "string"},
      {"export_report", {{"format", " json"}, {"path", out}}, "unknown format"},
      {"export_report", {{"format", "pdf"}, {"path", "report.pdf"}}, "unknown format"},
      {"export_report", {{"format", ""}, {"path", out}}, "unknown format"},
      {"export_report", {{"format", "json"}, {"path", "report.json"}}, "choose a valid location"},
      {"export_report", {{"format", "json"}, {"path", "/"}}, "choose a valid location"},
      {"export_report",
       {{"format", "json"}, {"path", (dir_ / "no/r.json").string()}},
       "choose a valid location"},
      {"export_report",
       {{"format", "json"}, {"path", (file / "r.json").string()}},
       "choose a valid location"},
      {"export_report",
       {{"format", "json"}, {"path", dir_.path().string()}},
       "choose a valid location"},
      {"export_report", {{"format", "csv"}, {"path", fifo.string()}}, "choose a valid location"},
      {"redact_copy",
       {{"source", file.string()}},
       "invalid args `output` for command `redact_copy`: command redact_copy missing required "
       "key output"},
      {"redact_copy", {{"source", "plain.txt"}, {"output", out}}, "absolute paths required"},
      {"redact_copy",
       {{"source", file.string()}, {"output", "copy.txt"}},
       "absolute paths required"},
      {"redact_copy",
       {{"source", file.string()}, {"output", file.string()}},
       "output path must differ from the source file"},
      {"redact_copy",
       {{"source", (dir_ / "gone.txt").string()}, {"output", out}},
       "cannot read source: No such file or directory (os error 2)"},
      // The system would read each path only up to its NUL, and write at `out`.
      {"export_report", {{"format", "json"}, {"path", out + nul_tail}}, "choose a valid location"},
      {"redact_copy",
       {{"source", file.string()}, {"output", out + nul_tail}},
       "cannot write output: the path holds a NUL byte"},
      {"redact_copy",
       {{"source", file.string() + nul_tail}, {"output", out}},
       "cannot read source: the path holds a NUL byte"},
      // A file that exists in a folder that takes no new file: the folder is named.
      {"export_report",
       {{"format", "json"}, {"path", "/proc/self/status"}},
       "cannot create a file in /proc/self: No such file or directory (os error 2)"},
      // Only a file can be written; something else there is named for what it is.
      {"redact_copy",
       {{"source", file.string()}, {"output", dir_.path().string()}},
       "cannot write output: " + dir_.path().string() + " is a folder (choose a file name in it)"},
      {"redact_copy",
       {{"source", file.string()}, {"output", "/"}},
       "cannot write output: / is a folder (choose a file name in it)"},
      {"redact_copy",
       {{"source", file.string()}, {"output", "/dev/null"}},
       "cannot write output: /dev/null is not a regular file (choose another path)"},
      {"redact_copy",
       {{"source", file.string()}, {"output", fifo.string()}},
       "cannot write output: " + fifo.string() + " is not a regular file (choose another path)"},
      // A plain-text copy under a compressed file's name would be unreadable to every scan.
      {"redact_copy",
       {{"source", file.string()}, {"output", out + ".zst"}},
       "cannot write output: a redacted copy is not compressed, so its name cannot end in .zst "
       "(choose another name)"},
      {"redact_copy",
       {{"source", file.string()}, {"output", out + ".jsonl.ZST"}},
       "cannot write output: a redacted copy is not compressed, so its name cannot end in .zst "
       "(choose another name)"},
      {"open_in_editor", Json::object(),
       "invalid args `id` for command `open_in_editor`: command open_in_editor missing required "
       "key id"},
      {"reveal_in_folder",
       {{"id", 5}},
       "invalid args `id` for command `reveal_in_folder`: invalid type: integer `5`, expected a "
       "string"},
      {"open_in_editor", {{"id", "0000"}}, "finding not found"},
      {"reveal_in_folder", {{"id", "0000"}}, "finding not found"},
  };
  for (const Case& c : cases) {
    const Reply reply = call(c.name, c.args);
    EXPECT_FALSE(reply.ok) << c.name << " " << c.args.dump();
    EXPECT_EQ(reply.body, c.error) << c.name << " " << c.args.dump();
  }
  EXPECT_FALSE(fs::exists(out));
  EXPECT_FALSE(fs::exists(out + ".zst"));
  EXPECT_FALSE(fs::exists(out + ".jsonl.ZST"));
  EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);
}

// A file name at the system's limit of 255 bytes is written: the temporary copies have short
// names of their own. One byte more is refused with the system's reason and the name.
TEST_F(CommandsFilesTest, FileNamesOfTheLongestLengthAreWritten) {
  // name(bytes, ext) gives a name of exactly `bytes` bytes ending in ext: name(255, ".json") is
  // 250 'n' followed by ".json".
  const std::string token = test::fake_token("ghp_", 36, 5);
  const fs::path source =
      dir_.write("in/s.jsonl", test::user_record("/w/p", "key " + token) + "\n");
  const fs::path folder = dir_.mkdir("out");
  const auto name = [](std::size_t bytes, std::string_view ext) {
    return std::string(bytes - ext.size(), 'n') + std::string(ext);
  };

  const fs::path report = folder / name(255, ".json");
  const Reply exported = call("export_report", {{"format", "json"}, {"path", report.string()}});
  ASSERT_TRUE(exported.ok) << exported.body;
  // The report is written although no run was saved before this export.
  EXPECT_EQ(Json::parse(read_file(report))["mode"], "full");

  const fs::path copy = folder / name(255, ".jsonl");
  const Reply redacted =
      call("redact_copy", {{"source", source.string()}, {"output", copy.string()}});
  ASSERT_TRUE(redacted.ok) << redacted.body;
  // One token in the source gives exactly one redaction.
  EXPECT_EQ(Json::parse(redacted.body)["redactions"], 1);
  const std::string copied = read_file(copy);
  EXPECT_NE(copied.find("[REDACTED_"), std::string::npos);
  EXPECT_EQ(copied.find(token), std::string::npos);

  // At 256 bytes the stat of the path already fails with ENAMETOOLONG (36), so replace_file_with
  // reports "cannot write" with the path, before any temporary file is made.
  const fs::path too_long = folder / name(256, ".json");
  EXPECT_EQ(call("export_report", {{"format", "json"}, {"path", too_long.string()}}).body,
            "cannot write " + too_long.string() + ": File name too long (os error 36)");
  // Nothing is left behind but the two files.
  std::size_t files = 0;
  // Exactly two entries, the report and the copy, show that neither the long names nor the refused
  // one left a temporary file behind.
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++files;
  EXPECT_EQ(files, 2u);
}

// Without a store yet, a data folder that cannot be made is named with the system's reason,
// never as a missing database file.
TEST_F(CommandsFilesTest, ADataFolderThatCannotBeMadeIsNamed) {
  const fs::path file = dir_.write("plain.txt", "x");
  {
    // A QVN_HOME below a regular file cannot be created: making the folder fails with ENOTDIR
    // (20).
    test::ScopedEnv below_a_file("QVN_HOME", (file / "data").string());
    EXPECT_EQ(call("snapshot", Json::object()).body, "database: cannot create folder " +
                                                         (file / "data").string() +
                                                         ": Not a directory (os error 20)");
  }

  // A read-only file system, mounted for one thread of the test in a mount namespace of its
  // own; the command runs on that thread.
  const fs::path read_only = dir_.mkdir("ro");
  const fs::path home = read_only / "data";
  test::ScopedEnv on_read_only("QVN_HOME", home.string());
  std::optional<Reply> reply;
  std::string skipped;
  // The thread gets its own mount namespace. The root is made private recursively so that the bind
  // mount stays inside the namespace; then ro is bound onto itself and remounted read-only.
  // Without the needed privileges the reason is kept, and the test is skipped.
  std::thread([&] {
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(read_only.c_str(), read_only.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(nullptr, read_only.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) !=
            0) {
      skipped = std::string("no private read-only mount: ") + std::strerror(errno);
      return;
    }
    // The command runs on this thread directly, not through the dispatcher, because only this
    // thread sees the read-only mount.
    reply = run_command(state_, *find_command(command_table(), "snapshot"), "{}");
  }).join();
  if (!reply) GTEST_SKIP() << skipped;
  EXPECT_EQ(reply->body, "database: cannot create folder " + home.string() +
                             ": Read-only file system (os error 30)");
  // The failed attempt created nothing at home.
  EXPECT_FALSE(fs::exists(home));
}

// The data folder holds the store, the key file, the rule files and the web data: a report or
// a redacted copy written there would destroy one of them or be loaded as one, whatever way
// the path leads there.
TEST_F(CommandsFilesTest, ReportsAndCopiesAreNeverWrittenIntoTheDataFolder) {
  const fs::path source = dir_ / "claude/projects/p/s.jsonl";
  scanned_finding("claude/projects/p/s.jsonl");
  dir_.write("data/rules/custom.toml", "# mine\n");
  dir_.write("data/webview/storage", "kept");
  // One link leads to the data folder and one to the store file, so the refusal must resolve links
  // rather than compare path text.
  fs::create_directory_symlink(data(), dir_ / "link");
  fs::create_symlink(data() / "qvn.db", dir_ / "store-link");
  dir_.mkdir("data-other");
  // Takes a copy of every regular file under the data folder except qvn.db, so that a refused
  // write into any of them would show as a difference. The store is checked through snapshot
  // instead.
  const auto contents = [&] {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(data())) {
      if (entry.is_regular_file() && entry.path().filename() != "qvn.db") {
        files[entry.path().string()] = read_file(entry.path());
      }
    }
    return files;
  };
  const auto before = contents();
  const std::string copy_refused =
      "cannot write output: the program's data folder holds its own files (choose another path)";

  // The paths lead into the data folder directly, back in through "..", through the folder link,
  // and through the store link. "data/rules/.." names the data folder itself.
  const std::vector<std::string> inside = {
      "data/qvn.db",
      "data/fingerprint.qvn-key",
      "data/rules/custom.toml",
      "data/rules/x.toml",
      "data/webview/storage",
      "data/report.json",
      "claude/../data/r",
      "link/qvn.db",
      "link/rules/x.toml",
      "store-link",
      "data/rules/..",
  };
  for (const std::string& rel : inside) {
    const std::string path = (dir_ / rel).string();
    EXPECT_EQ(call("export_report", {{"format", "json"}, {"path", path}}).body,
              "choose a valid location")
        << rel;
    EXPECT_EQ(call("redact_copy", {{"source", source.string()}, {"output", path}}).body,
              copy_refused)
        << rel;
  }
  // Every kept file is unchanged, and snapshot still loads the one finding, so the store was not
  // overwritten either.
  EXPECT_EQ(contents(), before);
  const Reply snapshot = call("snapshot", Json::object());
  ASSERT_TRUE(snapshot.ok) << snapshot.body;
  EXPECT_EQ(Json::parse(snapshot.body)["findings"].size(), 1u);

  // Beside the data folder, in a folder whose name begins the same, is elsewhere.
  for (const std::string& rel :
       std::vector<std::string>{"data-other/r.json", "data-other/c.jsonl"}) {
    const std::string path = (dir_ / rel).string();
    // The extension decides which command writes the path.
    EXPECT_TRUE(rel.ends_with(".json")
                    ? call("export_report", {{"format", "json"}, {"path", path}}).ok
                    : call("redact_copy", {{"source", source.string()}, {"output", path}}).ok)
        << rel;
    EXPECT_TRUE(fs::exists(path)) << rel;
  }
}

// Format names match in any letter case ("SaRiF", "HTML", "Htm"). The path is sent as given, "./"
// included, and the r.json that already exists holds "old report" and must be replaced.
TEST_F(CommandsFilesTest, EachFormatLandsAtTheChosenPathAndReplacesAnOldFile) {
  scanned_finding("claude/projects/p/s.jsonl");
  const fs::path reports = dir_.mkdir("reports");
  std::ofstream(reports / "r.json") << "old report";
  struct Case {
    std::string format;
    std::string path;  // as sent, not normalised
    std::function<void(const std::string&)> check;
  };
  const std::vector<Case> cases = {
      {"json", (reports / "r.json").string(),
       [](const std::string& text) {
         const Json report = Json::parse(text);
         EXPECT_EQ(report["findings"].size(), 1u);
         EXPECT_EQ(report["files_scanned"], report["files_planned"]);
         EXPECT_EQ(report["mode"], "full");
         EXPECT_FALSE(report["started_at"].get<std::string>().empty());
       }},
      {"SaRiF", (reports / "./r.sarif").string(),
       [](const std::string& text) {
         const Json log = Json::parse(text);
         EXPECT_EQ(log["version"], "2.1.0");
         EXPECT_EQ(log["runs"][0]["results"].size(), 1u);
       }},
      {"csv", (reports / "r.csv").string(),
       [](const std::string& text) {
         // Two line ends mean a header and one row for the one finding, and the raw token must not
         // appear in the CSV.
         EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
         EXPECT_EQ(text.find(test::fake_token("ghp_", 36, 7)), std::string::npos);
       }},
      {"HTML", (reports / "r.html").string(),
       [](const std::string& text) { EXPECT_NE(text.find("<html"), std::string::npos); }},
      {"Htm", (reports / "r.htm").string(),
       [](const std::string& text) { EXPECT_NE(text.find("<html"), std::string::npos); }},
  };
  for (const Case& c : cases) {
    const Reply reply = call("export_report", {{"format", c.format}, {"path", c.path}});
    ASSERT_TRUE(reply.ok) << c.format << ": " << reply.body;
    // The reply is the path exactly as sent, "./" included, as a JSON string.
    EXPECT_EQ(reply.body, json_string(c.path));
    c.check(read_file(c.path));
  }
  // Nothing but the reports is left in the folder (no temporary files).
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(reports)) ++files;
  // The count equals the number of cases: the old r.json was replaced in place, and no temporary
  // file remains.
  EXPECT_EQ(files, cases.size());
}

TEST_F(CommandsFilesTest, ReportWithoutAnyRunDescribesTheExportItself) {
  const fs::path path = dir_ / "r.json";
  const Reply reply = call("export_report", {{"format", "JSON"}, {"path", path.string()}});
  ASSERT_TRUE(reply.ok) << reply.body;
  const Json report = Json::parse(read_file(path));
  // With no run saved, started_at stays empty while the report describes a full mode, zero files
  // and the loaded rules.
  EXPECT_EQ(report["started_at"], "");
  EXPECT_EQ(report["mode"], "full");
  EXPECT_EQ(report["rules_version"], "2026.11.1");
  EXPECT_EQ(report["cancelled"], false);
  EXPECT_EQ(report["files_scanned"], 0);
  EXPECT_GT(report["rules_enabled"].get<int>(), 0);
  // The roots are the fixture's two agent folders, in this order.
  EXPECT_EQ(report["roots"], Json::array({claude().string(), codex().string()}));
  const std::string finished = report["finished_at"];
  // finished_at is the time of the export in the 20-character form YYYY-MM-DDTHH:MM:SSZ.
  EXPECT_EQ(finished.size(), 20u) << finished;
  EXPECT_EQ(finished.back(), 'Z');
}

// A plain test without the application fixture, calling replace_file directly.
TEST(FileReplaceTest, AWriteThatFailsHalfWayLeavesTheOldFileWhole) {
  test::TempDir dir;
  const fs::path path = dir.write("report.html", "previous report");
  ::chmod(path.c_str(), 0640);
  const std::string big(64 * 1024, 'x');

  // The file size limit stops the write part of the way through, with EFBIG.
  rlimit old_limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  // SIGXFSZ is ignored so that crossing the size limit does not kill the test process; write then
  // fails with EFBIG.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old_limit;
  // With a limit of 1000 bytes, the 64 KiB content fits in the stream buffer and is written at the
  // flush. The first write stores 1000 bytes, and the next fails with EFBIG (27), which
  // DescriptorOutput keeps as its error.
  small.rlim_cur = 1000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  auto failed = replace_file(path, big);
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);

  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "cannot write " + path.string() + ": File too large (os error 27)");
  // The old content is intact, and the folder holds only that file, so the temporary copy was
  // removed.
  EXPECT_EQ(read_file(path), "previous report");
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 1u);

  // Without the limit the same write succeeds, keeps the earlier 0640 bits, and a file that did
  // not exist gets 0600.
  ASSERT_TRUE(replace_file(path, big).ok());
  EXPECT_EQ(read_file(path), big);
  EXPECT_EQ(fs::status(path).permissions(), static_cast<fs::perms>(0640));
  ASSERT_TRUE(replace_file(dir / "new.csv", "a").ok());
  EXPECT_EQ(fs::status(dir / "new.csv").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(CommandsFilesTest, RedactedCopyReplyAndRefusalToOverwrite) {
  const std::string token = test::fake_token("ghp_", 36, 11);
  const std::string record = test::user_record("/w/p", "key " + token);
  const fs::path transcript = dir_.write("in/s.jsonl", record + "\n" + record + "\n");
  const fs::path clean = dir_.write("in/notes.txt", "nothing secret here\n");
  const fs::path copy = dir_ / "copy.jsonl";

  // Two records, each holding the token, give two redactions in one category; the reply's keys
  // must come in this fixed order.
  const Reply redacted =
      call("redact_copy", {{"source", transcript.string()}, {"output", copy.string()}});
  ASSERT_TRUE(redacted.ok) << redacted.body;
  const Json reply = Json::parse(redacted.body);
  std::vector<std::string> keys;
  for (auto it = reply.begin(); it != reply.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys,
            (std::vector<std::string>{"source", "output", "redactions", "by_category",
                                      "remaining_findings", "valid_jsonl_records", "warning"}));
  EXPECT_EQ(reply["source"], transcript.string());
  EXPECT_EQ(reply["redactions"], 2);
  ASSERT_EQ(reply["by_category"].size(), 1u);
  EXPECT_EQ(reply["by_category"].begin().value(), 2);
  EXPECT_EQ(reply["remaining_findings"], 0);
  EXPECT_EQ(reply["valid_jsonl_records"], Json::array({2, 2}));
  EXPECT_EQ(reply["warning"],
            "A redacted copy can still contain sensitive data that was not detected. Review it "
            "before sharing.");
  const std::string first_copy = read_file(copy);
  EXPECT_EQ(first_copy.find(token), std::string::npos);

  // Unlike export_report, redact_copy refuses any existing output, even with a different source,
  // and the first copy's bytes stay as they were.
  const Reply again = call("redact_copy", {{"source", clean.string()}, {"output", copy.string()}});
  EXPECT_FALSE(again.ok);
  EXPECT_EQ(again.body, "output file already exists: " + copy.string() + " (choose another path)");
  EXPECT_EQ(read_file(copy), first_copy);

  // A name with a space; the clean source yields no redaction, so the copy equals the source byte
  // for byte.
  const fs::path clean_copy = dir_ / "notes copy.txt";
  const Reply plain =
      call("redact_copy", {{"source", clean.string()}, {"output", clean_copy.string()}});
  ASSERT_TRUE(plain.ok) << plain.body;
  // Comparing the exact text checks the key order, the escaping of both paths, and the null for
  // this .txt source.
  EXPECT_EQ(plain.body, R"({"source":)" + json_string(clean) + R"(,"output":)" +
                            json_string(clean_copy) +
                            R"(,"redactions":0,"by_category":{},"remaining_findings":0,)"
                            R"("valid_jsonl_records":null,"warning":"A redacted copy can still )"
                            R"(contain sensitive data that was not detected. Review it before )"
                            R"(sharing."})");
  EXPECT_EQ(read_file(clean_copy), read_file(clean));
}

// The front end may send a fingerprint or an id in capitals: it names the same finding, and
// what is stored is the small-letter form that scans and exceptions compare with.
TEST_F(CommandsFilesTest, FingerprintsInCapitalsNameTheSameFinding) {
  const Finding finding = scanned_finding("claude/projects/p/s.jsonl");
  // The cast to unsigned char keeps std::toupper defined for bytes above 127.
  const auto upper = [](std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
  };
  const std::string fingerprint = upper(finding.fingerprint);

  // The status is set through the capitalised fingerprint, but snapshot must show it under the
  // stored small-letter form.
  EXPECT_EQ(
      call("set_status", {{"fingerprints", {fingerprint}}, {"status", "rotated"}, {"note", "n"}})
          .body,
      "1");
  const Reply snapshot = call("snapshot", Json::object());
  ASSERT_TRUE(snapshot.ok) << snapshot.body;
  const Json statuses = Json::parse(snapshot.body)["statuses"];
  ASSERT_EQ(statuses.size(), 1u) << statuses.dump();
  EXPECT_EQ(statuses[0]["fingerprint"], finding.fingerprint);
  EXPECT_EQ(statuses[0]["status"], "rotated");

  // The capitalised fingerprint and the capitalised id must both lead to the same finding and its
  // status.
  for (const std::string& id : {fingerprint, upper(finding.id)}) {
    const Reply detail = call("finding_detail", {{"id", id}});
    ASSERT_TRUE(detail.ok) << id << ": " << detail.body;
    const Json body = Json::parse(detail.body);
    EXPECT_EQ(body["occurrences"].at(0)["id"], finding.id) << id;
    EXPECT_EQ(body["status"]["fingerprint"], finding.fingerprint) << id;
    EXPECT_EQ(body["status"]["status"], "rotated") << id;
  }

  // An exception given in capitals must be stored in small letters.
  ASSERT_TRUE(
      call("add_exception", {{"kind", "fingerprint"}, {"value", fingerprint}, {"reason", ""}}).ok);
  const Reply exceptions = call("exceptions", Json::object());
  ASSERT_TRUE(exceptions.ok) << exceptions.body;
  EXPECT_EQ(Json::parse(exceptions.body).at(0)["value"], finding.fingerprint);
}

TEST_F(CommandsFilesTest, EditorGetsTheFindingPositionAsOneArgument) {
  // LOCALAPPDATA leads the command to the editor location where the script is placed.
  test::ScopedEnv local("LOCALAPPDATA", (dir_ / "local").string());
  // The folder name holds a space, so the position must still reach the editor as one argument.
  const fs::path rel = "claude/projects/my project/s.jsonl";
  const Finding finding = scanned_finding(rel);
  const std::string& id = finding.id;
  const std::string target = (dir_ / rel).string() + ":" + std::to_string(finding.location.line) +
                             ":" + std::to_string(finding.location.column);
  // A column above 1 shows that the real column is passed, not a default.
  ASSERT_GT(finding.location.column, 1u);
  const fs::path log = stub("code", dir_ / "local" / "Programs" / "Microsoft VS Code" / "Code.exe");

  // A descriptor of the application that is not marked close-on-exec must not reach the child.
  const int leak = ::dup2(STDERR_FILENO, 200);
  ASSERT_EQ(leak, 200);
  constexpr std::size_t kLaunches = 20;
  for (std::size_t i = 0; i < kLaunches; ++i) {
    const Reply reply = call("open_in_editor", {{"id", id}});
    ASSERT_TRUE(reply.ok) << reply.body;
    // The reply comes at once, since start_program does not wait for the editor.
    EXPECT_EQ(reply.body, "null");
  }
  ::close(leak);

  std::vector<std::vector<std::string>> runs;
  // The launches end on their own time, so the log is polled for up to 3000 × 10 ms = 30 seconds
  // until all 20 runs are recorded.
  for (int tries = 0; tries < 3000 && runs.size() < kLaunches; ++tries) {
    std::this_thread::sleep_for(10ms);
    runs = recorded_runs(log);
  }
  ASSERT_EQ(runs.size(), kLaunches);
  for (const auto& argv : runs) {
    EXPECT_EQ(argv, (std::vector<std::string>{"--goto", target}));
  }
  // The waiter threads must have reaped every child; this is polled for up to 30 seconds, since a
  // thread may not have run yet.
  std::size_t zombies = zombie_children();
  for (int tries = 0; tries < 3000 && zombies > 0; ++tries) {
    std::this_thread::sleep_for(10ms);
    zombies = zombie_children();
  }
  EXPECT_EQ(zombies, 0u);

  fs::remove(dir_ / rel);
  // Once the file is gone, both commands refuse with the same text.
  EXPECT_EQ(call("open_in_editor", {{"id", id}}).body, "the file no longer exists");
  EXPECT_EQ(call("reveal_in_folder", {{"id", id}}).body, "the file no longer exists");
}

TEST_F(CommandsFilesTest, RevealAsksTheFileManagerAndFallsBackToTheFolder) {
  // A name with an apostrophe and brackets, which the URI and the quoted ShowItems argument must
  // carry intact.
  const fs::path rel = "claude/projects/it's [x]/s.jsonl";
  const std::string id = scanned_finding(rel).id;
  const std::string uri = path_to_file_uri((dir_ / rel).string());
  const std::vector<std::string> show_items = {"call",
                                               "--session",
                                               "--timeout",
                                               "5",
                                               "--dest",
                                               "org.freedesktop.FileManager1",
                                               "--object-path",
                                               "/org/freedesktop/FileManager1",
                                               "--method",
                                               "org.freedesktop.FileManager1.ShowItems",
                                               "['" + uri + "']",
                                               "''"};
  const std::vector<std::string> open_folder = {(dir_ / rel).parent_path().string()};
  const fs::path answering = dir_ / "bin/gdbus";
  const fs::path failing = dir_ / "bin/gdbus-failing";
  const fs::path opener = dir_ / "bin/xdg-open";
  const fs::path gdbus_log = stub("gdbus", answering, 0);
  const fs::path failing_log = stub("gdbus-failing", failing, 1);
  const fs::path opener_log = stub("xdg-open", opener);
  state_.launcher.xdg_open = opener;

  struct Case {
    fs::path gdbus;
    fs::path xdg_open;
    std::string reply;
    std::vector<std::vector<std::string>> gdbus_runs;
    std::vector<std::vector<std::string>> opener_runs;
  };
  // The ShowItems call succeeds, so nothing else runs; when it exits with 1 or gdbus is missing,
  // the folder is opened. When it fails and the opener is missing, the opener's start error is the
  // reply. A reply is ok only when it is "null".
  const std::vector<Case> cases = {
      {answering, opener, "null", {show_items}, {}},
      {failing, opener, "null", {show_items}, {open_folder}},
      {dir_ / "bin/none", opener, "null", {}, {open_folder}},
      {failing, dir_ / "bin/none", "No such file or directory (os error 2)", {show_items}, {}},
  };
  for (const Case& c : cases) {
    // The logs are removed so each case reads only its own runs.
    fs::remove(gdbus_log);
    fs::remove(failing_log);
    fs::remove(opener_log);
    state_.launcher.gdbus = c.gdbus;
    state_.launcher.xdg_open = c.xdg_open;
    const Reply reply = call("reveal_in_folder", {{"id", id}});
    EXPECT_EQ(reply.body, c.reply) << c.gdbus;
    EXPECT_EQ(reply.ok, c.reply == "null");
    // The ShowItems call is waited for; the folder opener is not.
    EXPECT_EQ(recorded_runs(c.gdbus == failing ? failing_log : gdbus_log), c.gdbus_runs);
    std::vector<std::vector<std::string>> opened;
    for (int tries = 0; tries < 3000 && opened.size() < c.opener_runs.size(); ++tries) {
      std::this_thread::sleep_for(10ms);
      opened = recorded_runs(opener_log);
    }
    EXPECT_EQ(opened, c.opener_runs) << c.gdbus;
  }
}

// The real gdbus program against a stand-in file manager on a bus of the test's own: the file
// is shown through ShowItems, and the folder is not opened.
TEST_F(CommandsFilesTest, RevealCallsShowItemsOnTheSessionBus) {
  // Needs the real gdbus; FakeFileManager serves ShowItems on a bus of the test's own, and
  // DBUS_SESSION_BUS_ADDRESS points gdbus at it.
  if (!fs::exists("/usr/bin/gdbus")) GTEST_SKIP() << "gdbus is not installed";
  test::FakeFileManager file_manager(dir_.path());
  ASSERT_TRUE(file_manager.ready()) << "no private bus";
  test::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", file_manager.address());
  // The space, comma and apostrophes must reach the service inside one URI.
  const fs::path rel = "claude/projects/a b,'c'/s.jsonl";
  const std::string id = scanned_finding(rel).id;
  const fs::path opener_log = stub("xdg-open", dir_ / "bin/xdg-open");
  state_.launcher.xdg_open = dir_ / "bin/xdg-open";

  const Reply reply = call("reveal_in_folder", {{"id", id}});
  EXPECT_TRUE(reply.ok) << reply.body;
  EXPECT_EQ(file_manager.calls(), (std::vector<test::FakeFileManager::ShowItems>{
                                      {{path_to_file_uri((dir_ / rel).string())}, ""}}));
  // No opener log shows that the folder fallback never ran.
  EXPECT_FALSE(fs::exists(opener_log));
}

// A finding inside a compressed transcript has no place an editor could show; the file manager
// still selects the compressed file.
TEST_F(CommandsFilesTest, CompressedFileIsRevealedButNotOpened) {
  const fs::path plain =
      dir_.write("claude/projects/p/s.jsonl",
                 test::user_record("/w/p", "key " + test::fake_token("ghp_", 36, 9)) + "\n");
  // zstd --rm replaces s.jsonl with s.jsonl.zst, so the scan sees only the compressed file.
  ASSERT_EQ(std::system(("zstd -q --rm '" + plain.string() + "'").c_str()), 0);
  ASSERT_TRUE(run_scan_job(state_, ScanOptions{.mode = "full"}, false).ok());
  std::string id;
  {
    auto store = open_app_store(state_);
    auto loaded = load_state(*store);
    ASSERT_EQ(loaded->findings.size(), 1u);
    ASSERT_TRUE(loaded->findings[0].location.compressed);
    id = loaded->findings[0].id;
  }
  state_.launcher.gdbus = dir_ / "bin/gdbus";
  // gdbus points at a script that exits 0, so the folder fallback is not taken.
  const fs::path log = stub("gdbus", state_.launcher.gdbus);

  EXPECT_EQ(call("open_in_editor", {{"id", id}}).body,
            "this file is compressed or binary; use Reveal instead");
  const Reply revealed = call("reveal_in_folder", {{"id", id}});
  EXPECT_TRUE(revealed.ok) << revealed.body;
  const auto runs = recorded_runs(log);
  ASSERT_EQ(runs.size(), 1u);
  // Index 10 is the ShowItems URI list, as in show_items above; it names the .zst file.
  EXPECT_EQ(runs[0].at(10), "['" + path_to_file_uri(plain.string() + ".zst") + "']");
}

}  // namespace
}  // namespace qvn::app
