// Helpers of the application core tests: a private folder, environment variables set for one
// test, a shell port that records what the core sends, and a fixture that points the data
// folder and both agent homes into a temporary folder.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/app/dispatcher.hpp"
#include "core/app/shell_port.hpp"
#include "core/app/state.hpp"

namespace qvn::app::test {

// A private temporary folder, removed with its contents at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return root_; }
  std::filesystem::path operator/(const std::filesystem::path& rel) const { return root_ / rel; }
  // Writes a file (creating its folders) and returns its full path.
  std::filesystem::path write(const std::filesystem::path& rel, std::string_view bytes) const;
  std::filesystem::path mkdir(const std::filesystem::path& rel) const;

 private:
  std::filesystem::path root_;
};

// Sets (or with nullopt, unsets) an environment variable until the end of the scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Records every event and notification, in order, from any thread. `on_emit`, when set, runs
// inside emit before the event is recorded (on the emitting thread).
class RecordingPort : public ShellPort {
 public:
  struct Event {
    std::string name;
    std::string payload;
  };

  void emit(std::string_view name, std::string payload_json) override;
  void notify(std::string_view title, std::string_view body) override;

  std::vector<Event> events() const;
  std::vector<std::string> events_named(std::string_view name) const;
  std::vector<std::string> notifications() const;  // "title|body"
  // Waits until `count` events named `name` were recorded; false after `timeout`.
  bool wait_for(std::string_view name, std::size_t count,
                std::chrono::milliseconds timeout = std::chrono::seconds(60)) const;
  // Waits until `count` events named one of `names` were recorded; false after `timeout`.
  bool wait_for_any(std::initializer_list<std::string_view> names, std::size_t count,
                    std::chrono::milliseconds timeout = std::chrono::seconds(60)) const;

  std::function<void(std::string_view name)> on_emit;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Event> events_;
  std::vector<std::string> notifications_;
};

// A recording port that, once armed, cancels the scan at the first progress report after a file
// has been read (at the latest at the report of the scan's end).
class CancellingPort : public RecordingPort {
 public:
  void emit(std::string_view name, std::string payload_json) override;

  std::shared_ptr<std::atomic<bool>> cancel;
  std::atomic<bool> armed = false;
};

// Runs one SQL statement on the database file; a failure fails the test.
void run_sql(const std::filesystem::path& db_file, const std::string& statement);

// A one-shot gate that threads wait on until the test opens it.
class Gate {
 public:
  void open();
  // False when `timeout` passed first.
  bool wait(std::chrono::milliseconds timeout = std::chrono::seconds(60));
  bool is_open();

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

// Checks `done` every few milliseconds until it holds; false after `timeout`. For conditions that
// no event announces (a counter, a file written by another process).
bool wait_until(const std::function<bool()>& done,
                std::chrono::milliseconds timeout = std::chrono::seconds(60));

// The data folder ($QVN_HOME) and both agent homes inside a temporary folder, and an AppState
// whose port records.
class AppTest : public ::testing::Test {
 protected:
  AppTest();

  std::filesystem::path data() const { return dir_ / "data"; }
  std::filesystem::path claude() const { return dir_ / "claude"; }
  std::filesystem::path codex() const { return dir_ / "codex"; }

  TempDir dir_;
  ScopedEnv home_;
  ScopedEnv claude_env_;
  ScopedEnv codex_env_;
  RecordingPort port_;
  AppState state_;
};

// Sends `name` with `args` (a JSON object's text) through `dispatcher` and waits up to 60 s for
// the reply; none when the dispatcher does not know the name.
std::optional<Reply> dispatch_and_wait(Dispatcher& dispatcher, std::string_view name,
                                       std::string args);

// dispatch_and_wait with `args` as JSON: the reply's value, or null JSON after failing the test
// when the call fails or gets no reply.
nlohmann::ordered_json dispatch_json(
    Dispatcher& dispatcher, std::string_view name,
    const nlohmann::ordered_json& args = nlohmann::ordered_json::object());

// Starts a scan with `options` through `dispatcher` as the front end does and waits for its end
// on `port`: the payload of its "scan://finished" event, or null JSON after failing the test
// when the scan was refused, reported "scan://error" or did not end.
nlohmann::ordered_json scan_and_wait(Dispatcher& dispatcher, RecordingPort& port,
                                     const nlohmann::ordered_json& options);

// The whole content of a file (empty when it cannot be read).
std::string read_file(const std::filesystem::path& path);

// How many rules the built-in packs hold.
std::size_t builtin_rule_count();

// Fake credentials built at run time, so that no realistic-looking secret is committed:
// `prefix` and `n` characters drawn from letters and digits by a sequence chosen by `salt`.
std::string fake_token(std::string_view prefix, std::size_t n, std::uint64_t salt);

// One Claude Code transcript record typed by the user in project `cwd`.
std::string user_record(std::string_view cwd, std::string_view text);

// The tokens of write_two_projects.
struct TwoProjects {
  std::string github, gitlab, github2;
};

// Claude Code transcripts of two projects under `claude/projects` of `dir`: alpha holds one
// GitHub token twice in one session, beta a GitLab token and a second GitHub token in another.
TwoProjects write_two_projects(const TempDir& dir);

}  // namespace qvn::app::test
