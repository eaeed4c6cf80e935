// The dispatcher: exact names only, the two immediate commands answered on the caller's
// thread (also while other commands are busy), every other command run once on the pool.

#include <atomic>
#include <future>
#include <set>
#include <thread>

#include "core/app/command_router.hpp"
#include "core/app/command_table.hpp"
#include "core/app/dispatcher.hpp"
#include "core/app/state.hpp"
#include "core/app/task_pool.hpp"
#include "support/app_fixture.hpp"

namespace qvn::app {
namespace {

using namespace std::chrono_literals;

const std::vector<std::string> kAllNames = {"app_info",          "set_demo",
                                            "discover",          "start_scan",
                                            "cancel_scan",       "scan_running",
                                            "snapshot",          "finding_detail",
                                            "set_status",        "exceptions",
                                            "add_exception",     "remove_exception",
                                            "list_rules",        "validate_custom_rules",
                                            "save_custom_rules", "export_report",
                                            "redact_copy",       "open_in_editor",
                                            "reveal_in_folder",  "diagnostics",
                                            "purge_data",        "get_setting",
                                            "set_setting",       "monitor_start",
                                            "monitor_stop",      "monitor_status"};

// Collects the replies of several calls.
struct Replies {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<std::string, Reply>> got;

  Responder responder(std::string name) {
    return [this, name](Reply reply) {
      std::lock_guard lock(mutex);
      got.emplace_back(name, std::move(reply));
      changed.notify_all();
    };
  }
  bool wait_count(std::size_t n) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 60s, [&] { return got.size() >= n; });
  }
};

const std::string kTooDeep = "malformed call: nesting deeper than 64 levels";

std::string nested(std::size_t levels) {
  return std::string(levels, '[') + std::string(levels, ']');
}

class DispatcherTableTest : public test::AppTest {};

TEST_F(DispatcherTableTest, EveryCommandNameIsHandledAndAnsweredOnce) {
  AppState& state = state_;
  Replies replies;
  {
    Dispatcher dispatcher(state, 3);
    for (const std::string& name : kAllNames) {
      EXPECT_TRUE(dispatcher.dispatch(name, "{}", replies.responder(name))) << name;
    }
    ASSERT_TRUE(replies.wait_count(kAllNames.size()));
  }
  std::multiset<std::string> answered;
  for (const auto& [name, reply] : replies.got) answered.insert(name);
  EXPECT_EQ(answered, std::multiset<std::string>(kAllNames.begin(), kAllNames.end()));
  EXPECT_EQ(command_table().size(), 26u);
}

// Arguments nesting far deeper than the front end sends are refused by every command that reads
// them; none runs on what it was sent (a purge would empty the store).
TEST_F(DispatcherTableTest, EveryCommandRefusesDeepArguments) {
  Replies replies;
  std::size_t sent = 0;
  {
    Dispatcher dispatcher(state_, 3);
    for (const std::string& name : kAllNames) {
      if (name == "cancel_scan" || name == "scan_running") continue;
      ASSERT_TRUE(
          dispatcher.dispatch(name, R"({"a":)" + nested(100000) + "}", replies.responder(name)));
      ++sent;
    }
    ASSERT_TRUE(replies.wait_count(sent));
  }
  for (const auto& [name, reply] : replies.got) {
    EXPECT_FALSE(reply.ok) << name;
    EXPECT_EQ(reply.body, kTooDeep) << name;
  }
}

TEST(DispatcherTest, NamesOutsideTheTableAreNotHandled) {
  const std::vector<std::string> names = {"",
                                          "Cancel_scan",
                                          "cancel_scan ",
                                          " cancel_scan",
                                          "SNAPSHOT",
                                          "snapshot\n",
                                          "snap",
                                          "snapshots",
                                          "scan-running",
                                          "monitor_status2",
                                          "plugin:dialog|open",
                                          std::string("app_info\0", 9),
                                          "validate_custom_rule"};
  AppState state;
  Dispatcher dispatcher(state, 1);
  for (const std::string& name : names) {
    bool called = false;
    EXPECT_FALSE(dispatcher.dispatch(name, "{}", [&](Reply) { called = true; })) << name;
    EXPECT_FALSE(called) << name;
  }
  EXPECT_FALSE(state.cancel_requested->load());
}

TEST(DispatcherTest, ImmediateCommandsAnswerOnTheCallersThread) {
  AppState state;
  Dispatcher dispatcher(state, 1);
  std::optional<Reply> reply;
  auto capture = [&](Reply r) { reply = std::move(r); };

  ASSERT_TRUE(dispatcher.dispatch("scan_running", "{}", capture));
  ASSERT_TRUE(reply);
  EXPECT_TRUE(reply->ok);
  EXPECT_EQ(reply->body, "false");

  state.scan_running->store(true);
  reply.reset();
  ASSERT_TRUE(dispatcher.dispatch("scan_running", "null", capture));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->body, "true");

  // A cancel with no scan running still sets the flag; the next scan job clears it.
  reply.reset();
  ASSERT_TRUE(dispatcher.dispatch("cancel_scan", "{\"extra\":1}", capture));
  ASSERT_TRUE(reply);
  EXPECT_TRUE(reply->ok);
  EXPECT_EQ(reply->body, "null");
  EXPECT_TRUE(state.cancel_requested->load());
}

// A table whose "snapshot" blocks until the test opens the gate.
test::Gate* g_gate = nullptr;
std::atomic<int>* g_entered = nullptr;
Result<std::string> blocking_body(AppState&, const CommandArgs&) {
  g_entered->fetch_add(1);
  if (!g_gate->wait()) return Err(std::string("gate never opened"));
  return std::string("\"done\"");
}
Result<std::string> echo_body(AppState&, const CommandArgs& args) { return args.value().dump(); }
Result<std::string> throwing_body(AppState&, const CommandArgs& args) {
  return std::string(args.value().at("missing").get<std::string>());
}
constexpr CommandEntry kTestTable[] = {
    {"snapshot", blocking_body}, {"echo", echo_body},       {"throws", throwing_body},
    {"cancel_scan", nullptr},    {"scan_running", nullptr},
};

TEST(DispatcherTest, ImmediateCommandsAnswerWhileSlowCommandsRun) {
  test::Gate gate;
  std::atomic<int> entered{0};
  g_gate = &gate;
  g_entered = &entered;
  AppState state;
  Replies replies;
  {
    CommandRouter router(state, kTestTable, 2);
    // Both pool threads busy with slow commands, side by side.
    ASSERT_TRUE(router.dispatch("snapshot", "{}", replies.responder("slow-1")));
    ASSERT_TRUE(router.dispatch("snapshot", "{}", replies.responder("slow-2")));
    while (entered.load() < 2) std::this_thread::sleep_for(1ms);

    std::optional<Reply> now;
    ASSERT_TRUE(router.dispatch("scan_running", "{}", [&](Reply r) { now = std::move(r); }));
    ASSERT_TRUE(now);
    EXPECT_EQ(now->body, "false");
    now.reset();
    ASSERT_TRUE(router.dispatch("cancel_scan", "{}", [&](Reply r) { now = std::move(r); }));
    ASSERT_TRUE(now);
    EXPECT_EQ(now->body, "null");
    EXPECT_TRUE(replies.got.empty());

    gate.open();
    ASSERT_TRUE(replies.wait_count(2));
  }
  for (const auto& [name, reply] : replies.got) {
    EXPECT_TRUE(reply.ok) << name;
    EXPECT_EQ(reply.body, "\"done\"") << name;
  }
}

// Commands that block (a locked store, a slow disk) hold their threads; a further command still
// gets one of its own and answers while they wait.
TEST(DispatcherTest, AQuickCommandAnswersWhileEveryKeptThreadIsBlocked) {
  test::Gate gate;
  std::atomic<int> entered{0};
  g_gate = &gate;
  g_entered = &entered;
  AppState state;
  Replies slow;
  {
    CommandRouter router(state, kTestTable, 2);
    constexpr int kBlocked = 8;
    for (int i = 0; i < kBlocked; ++i) {
      ASSERT_TRUE(router.dispatch("snapshot", "{}", slow.responder("slow")));
    }
    // Every blocked command runs side by side, on more threads than the pool keeps.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (entered.load() < kBlocked && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(entered.load(), kBlocked);
    std::promise<Reply> quick;
    auto answered = quick.get_future();
    ASSERT_TRUE(
        router.dispatch("echo", R"({"n":1})", [&](Reply r) { quick.set_value(std::move(r)); }));
    const auto status = answered.wait_for(60s);
    EXPECT_TRUE(slow.got.empty());
    gate.open();
    ASSERT_EQ(status, std::future_status::ready);
    EXPECT_EQ(answered.get().body, R"({"n":1})");
    ASSERT_TRUE(slow.wait_count(kBlocked));
  }
}

// The pool grows only while every thread is busy, never past its bound, and the threads above
// the kept count end once they have been idle.
TEST(TaskPoolTest, GrowsWhileBusyUpToItsBoundAndShrinksWhenIdle) {
  test::Gate gate;
  std::atomic<int> started{0};
  std::atomic<bool> last_ran{false};
  TaskPool pool(1, 3, 20ms);
  EXPECT_EQ(pool.thread_count(), 1u);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(pool.submit([&] {
      started.fetch_add(1);
      gate.wait();
    }));
  }
  while (started.load() < 3) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(pool.thread_count(), 3u);
  // At the bound the task waits in the queue for a thread to come free.
  ASSERT_TRUE(pool.submit([&] { last_ran = true; }));
  EXPECT_EQ(pool.thread_count(), 3u);
  EXPECT_FALSE(last_ran.load());
  gate.open();
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while ((!last_ran.load() || pool.thread_count() > 1) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_TRUE(last_ran.load());
  EXPECT_EQ(pool.thread_count(), 1u);
}

TEST(DispatcherTest, ArgumentsAndFailuresReachTheReply) {
  struct Case {
    std::string name;
    std::string args;
    bool ok;
    std::string body;
  };
  const std::vector<Case> cases = {
      {"echo", R"({"id":"a1","n":2})", true, R"({"id":"a1","n":2})"},
      // A payload that is not JSON reaches the body as null, like JSON that is no object.
      {"echo", "{not json", true, "null"},
      {"echo", "", true, "null"},
      // An exception inside a body becomes that call's error, never a crash of the pool.
      {"throws", "{}", false, ""},
      // Printing or copying arguments recurses once a level: deep ones never reach a body.
      {"echo", R"({"a":)" + nested(63) + "}", true, R"({"a":)" + nested(63) + "}"},
      {"echo", R"({"a":)" + nested(64) + "}", false, kTooDeep},
      {"echo", R"({"a":)" + nested(100000) + "}", false, kTooDeep},
      {"echo", R"({"a":")" + std::string(100000, '{') + R"("})", true,
       R"({"a":")" + std::string(100000, '{') + R"("})"},
  };
  AppState state;
  CommandRouter router(state, kTestTable, 1);
  for (const Case& c : cases) {
    std::promise<Reply> promise;
    auto future = promise.get_future();
    ASSERT_TRUE(router.dispatch(c.name, c.args, [&](Reply r) { promise.set_value(std::move(r)); }));
    ASSERT_EQ(future.wait_for(60s), std::future_status::ready);
    Reply reply = future.get();
    EXPECT_EQ(reply.ok, c.ok) << c.name << " " << c.args.substr(0, 80);
    if (c.ok || !c.body.empty()) {
      EXPECT_EQ(reply.body, c.body) << c.name << " " << c.args.substr(0, 80);
    } else {
      EXPECT_NE(reply.body.find("command throws failed"), std::string::npos) << reply.body;
    }
  }
}

}  // namespace
}  // namespace qvn::app
