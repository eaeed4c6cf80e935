/*
 * Implements the test helpers declared in the header: a private temporary folder, environment
 * variables restored at scope end, a port that records events under a mutex and wakes waiters, a
 * one-shot gate and a polling wait. The dispatcher helpers turn the dispatcher's reply callback
 * into a blocking call. scan_and_wait builds on them, and counts events before starting a scan so
 * that it waits only for that scan's end. The rest builds fake tokens and Claude Code transcript
 * lines, and runs SQL directly on the store's file.
 */
#include "support/app_fixture.hpp"

#include <sqlite3.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "qvn/rules.hpp"

namespace qvn::app::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
  // mkdtemp replaces the trailing XXXXXX in place, so it needs the string's writable buffer; on
  // success the string names the created folder.
  std::string templ = (fs::temp_directory_path() / "qvn-app-test-XXXXXX").string();
  if (::mkdtemp(templ.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp failed";
    return;
  }
  // Resolving links in the temp path makes root_, and every path built from it, a real path.
  root_ = fs::canonical(templ);
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing; root_ stays empty when mkdtemp
  // failed.
  if (!root_.empty()) fs::remove_all(root_, ec);
}

fs::path TempDir::write(const fs::path& rel, std::string_view bytes) const {
  const fs::path full = root_ / rel;
  fs::create_directories(full.parent_path());
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Checking the stream after the write also catches a file that could not be opened.
  if (!out) ADD_FAILURE() << "cannot write " << full;
  return full;
}

fs::path TempDir::mkdir(const fs::path& rel) const {
  fs::create_directories(root_ / rel);
  return root_ / rel;
}

ScopedEnv::ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
  // The old value is copied before setenv runs, because setenv may change what getenv's pointer
  // refers to.
  if (const char* old = std::getenv(name)) old_ = old;
  if (value) {
    ::setenv(name, value->c_str(), 1);
  } else {
    ::unsetenv(name);
  }
}

// Restores what was there at construction. For example, when a sequence resets its
// CLAUDE_CONFIG_DIR override, the fixture's value under the temp folder comes back, so overrides
// of one name must end in reverse order.
ScopedEnv::~ScopedEnv() {
  if (old_) {
    ::setenv(name_.c_str(), old_->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

void RecordingPort::emit(std::string_view name, std::string payload_json) {
  // The callback runs before the lock is taken, so it may call the port's readers without
  // deadlocking.
  if (on_emit) on_emit(name);
  // Notified under the lock: once a waiter sees the event, this object is no longer touched
  // by the emitting thread.
  std::lock_guard lock(mutex_);
  events_.push_back(Event{std::string(name), std::move(payload_json)});
  changed_.notify_all();
}

void RecordingPort::notify(std::string_view title, std::string_view body) {
  std::lock_guard lock(mutex_);
  notifications_.push_back(std::string(title) + "|" + std::string(body));
  changed_.notify_all();
}

std::vector<RecordingPort::Event> RecordingPort::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<std::string> RecordingPort::events_named(std::string_view name) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const Event& e : events_) {
    if (e.name == name) out.push_back(e.payload);
  }
  return out;
}

std::vector<std::string> RecordingPort::notifications() const {
  std::lock_guard lock(mutex_);
  return notifications_;
}

bool RecordingPort::wait_for(std::string_view name, std::size_t count,
                             std::chrono::milliseconds timeout) const {
  return wait_for_any({name}, count, timeout);
}

bool RecordingPort::wait_for_any(std::initializer_list<std::string_view> names, std::size_t count,
                                 std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // The predicate counts every matching event since the port was made, so `count` is a running
  // total; callers wanting one more event pass the current count plus one.
  return changed_.wait_for(lock, timeout, [&] {
    std::size_t seen = 0;
    for (const Event& e : events_) {
      seen += std::find(names.begin(), names.end(), e.name) != names.end() ? 1 : 0;
    }
    return seen >= count;
  });
}

void Gate::open() {
  {
    std::lock_guard lock(mutex_);
    // The flag is set under the lock and the waiters are woken after it is released.
    open_ = true;
  }
  opened_.notify_all();
}

bool Gate::wait(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // The predicate returns at once when the gate is already open and ignores spurious wakeups.
  return opened_.wait_for(lock, timeout, [&] { return open_; });
}

bool Gate::is_open() {
  std::lock_guard lock(mutex_);
  return open_;
}

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  // A steady clock keeps changes to the wall clock from moving the deadline.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// dir_ is declared before the ScopedEnv members, so its folder exists when their values are built
// from it.
AppTest::AppTest()
    : home_("QVN_HOME", (dir_ / "data").string()),
      claude_env_("CLAUDE_CONFIG_DIR", (dir_ / "claude").string()),
      codex_env_("CODEX_HOME", (dir_ / "codex").string()) {
  state_.port = &port_;
}

std::optional<Reply> dispatch_and_wait(Dispatcher& dispatcher, std::string_view name,
                                       std::string args) {
  // The dispatcher fulfils the promise through the reply callback, possibly on another thread, and
  // this thread waits on the future.
  std::promise<Reply> promise;
  auto future = promise.get_future();
  if (!dispatcher.dispatch(name, std::move(args),
                           [&](Reply r) { promise.set_value(std::move(r)); })) {
    return std::nullopt;
  }
  EXPECT_EQ(future.wait_for(std::chrono::seconds(60)), std::future_status::ready) << name;
  return future.get();
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::size_t builtin_rule_count() {
  auto loaded = load_rules({});
  // Yields 0 when the rules fail to load.
  return loaded.ok() ? (*loaded)->rules.size() : 0;
}

std::string fake_token(std::string_view prefix, std::size_t n, std::uint64_t salt) {
  static constexpr std::string_view kAlnum =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string out(prefix);
  // The salt is mixed into a fixed seed and stepped by xorshift64, so each salt gives its own
  // repeatable characters.
  std::uint64_t x = 0x9E3779B97F4A7C15ull ^ (salt * 0xBF58476D1CE4E5B9ull);
  for (std::size_t i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    // Each step picks one of the 62 letters and digits by the remainder.
    out += kAlnum[x % kAlnum.size()];
  }
  return out;
}

std::string user_record(std::string_view cwd, std::string_view text) {
  // Builds one JSON line ending in a newline, so that records written one after another form a
  // JSONL transcript.
  return R"({"type":"user","cwd":")" + std::string(cwd) +
         R"(","timestamp":"2026-03-01T10:00:00Z","message":{"role":"user","content":")" +
         std::string(text) + "\"}}\n";
}

TwoProjects write_two_projects(const TempDir& dir) {
  // Distinct salts give three different tokens; both GitHub tokens use the same prefix and length.
  TwoProjects t{fake_token("ghp_", 36, 1), fake_token("glpat-", 20, 2), fake_token("ghp_", 36, 3)};
  dir.write("claude/projects/alpha/s1.jsonl", user_record("/work/alpha", "token " + t.github) +
                                                  user_record("/work/alpha", "again " + t.github));
  dir.write("claude/projects/beta/s2.jsonl", user_record("/work/beta", "gitlab " + t.gitlab) +
                                                 user_record("/work/beta", "and " + t.github2));
  return t;
}

void CancellingPort::emit(std::string_view name, std::string payload_json) {
  // Cancels once a progress report counts at least one file read; the event is still recorded
  // afterwards.
  if (armed && name == "scan://progress") {
    const auto p = nlohmann::json::parse(payload_json);
    if (p["files_done"].get<std::uint64_t>() > 0) cancel->store(true);
  }
  RecordingPort::emit(name, std::move(payload_json));
}

nlohmann::ordered_json dispatch_json(Dispatcher& dispatcher, std::string_view name,
                                     const nlohmann::ordered_json& args) {
  std::optional<Reply> reply = dispatch_and_wait(dispatcher, name, args.dump());
  EXPECT_TRUE(reply && reply->ok) << name << ": " << (reply ? reply->body : "no reply");
  return reply && reply->ok ? nlohmann::ordered_json::parse(reply->body) : nlohmann::ordered_json();
}

nlohmann::ordered_json scan_and_wait(Dispatcher& dispatcher, RecordingPort& port,
                                     const nlohmann::ordered_json& options) {
  // Counted before the scan starts. For example, with 2 finished and 0 error events already
  // recorded, the wait is for 3, so earlier scans cannot satisfy it.
  const std::size_t errors_before = port.events_named("scan://error").size();
  const std::size_t ended = port.events_named("scan://finished").size() + errors_before;
  // start_scan replies null at once; the scan's end comes only through the port's events.
  if (dispatch_json(dispatcher, "start_scan", {{"options", options}}) != nullptr) {
    ADD_FAILURE() << "start_scan did not answer null";
  }
  if (!port.wait_for_any({"scan://finished", "scan://error"}, ended + 1)) {
    ADD_FAILURE() << "the scan did not end";
    return nlohmann::ordered_json();
  }
  const auto errors = port.events_named("scan://error");
  // Only an error event newer than this scan's start fails it.
  if (errors.size() > errors_before) {
    ADD_FAILURE() << "scan failed: " << errors.back();
    return nlohmann::ordered_json();
  }
  return nlohmann::ordered_json::parse(port.events_named("scan://finished").back());
}

void run_sql(const std::filesystem::path& db_file, const std::string& statement) {
  sqlite3* db = nullptr;
  // ASSERT returns from the function on failure, so the statement never runs without an open
  // database.
  ASSERT_EQ(sqlite3_open(db_file.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, statement.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

}  // namespace qvn::app::test
