/*
 * Tests worker_count's clamping, run_pool's one-shot runs, WorkerPool's reusable threads and
 * ProgressThrottle's rate limit. run_pool takes a task count, a worker count, a thread-name
 * prefix, a task that receives its index, and an optional ThreadStarter. Its outcome says whether
 * threads were used and how many exceptions escaped tasks. Injected starters simulate threads that
 * fail to start, and a shared counter clock makes the throttle test independent of machine speed.
 */
#include "base/worker_pool.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace qvn {
namespace {

TEST(WorkerCount, ConfiguredOrFromProcessors) {
  // A configured count is capped at 64. With 0 configured, the processor count is used up to 8,
  // and 0 processors gives 4.
  const struct {
    std::uint32_t threads;
    unsigned processors;
    unsigned want;
  } cases[] = {
      {100, 16, 64}, {64, 1, 64}, {5, 16, 5}, {1, 0, 1}, {0, 16, 8},
      {0, 8, 8},     {0, 3, 3},   {0, 1, 1},  {0, 0, 4},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(worker_count(c.threads, c.processors), c.want)
        << c.threads << " threads, " << c.processors << " processors";
  }
}

// buf is zeroed first, so a failed call yields an empty name.
std::string current_thread_name() {
  char buf[32] = {};
  pthread_getname_np(pthread_self(), buf, sizeof buf);
  return buf;
}

TEST(RunPool, EveryTaskRunsOnceOnNamedThreads) {
  // A count of 0 runs nothing and uses no threads. Zero workers run everything on the caller.
  // Three tasks with 64 workers start at most 3 threads.
  const struct {
    std::size_t count;
    unsigned workers;
    bool on_threads;
    std::size_t max_threads;
  } cases[] = {
      {0, 8, false, 0}, {1, 8, true, 1},  {2000, 8, true, 8},
      {5, 1, true, 1},  {3, 64, true, 3}, {40, 0, false, 0},
  };
  for (const auto& c : cases) {
    std::vector<std::atomic<int>> runs(c.count);
    std::mutex mu;
    std::set<std::string> names;  // guarded by mu
    const auto outcome = run_pool(c.count, c.workers, "pool-test-", [&](std::size_t i) {
      runs[i].fetch_add(1);
      std::lock_guard lock(mu);
      names.insert(current_thread_name());
    });
    EXPECT_EQ(outcome.on_threads, c.on_threads) << c.count << "/" << c.workers;
    EXPECT_EQ(outcome.escaped_exceptions, 0u);
    for (std::size_t i = 0; i < c.count; ++i) ASSERT_EQ(runs[i].load(), 1) << i;
    if (c.on_threads) {
      EXPECT_LE(names.size(), c.max_threads);
      for (const std::string& n : names) {
        EXPECT_EQ(n.rfind("pool-test-", 0), 0u) << n;
        // Names are the prefix followed by a worker index. substr(10) skips the 10-byte prefix,
        // and the index must be below the thread limit.
        EXPECT_LT(std::stoul(n.substr(10)), c.max_threads) << n;
      }
    } else if (c.count > 0) {
      // Tasks run on the caller keep the caller's own thread name.
      EXPECT_EQ(names, std::set<std::string>{current_thread_name()});
    }
  }
}

// When any start fails, the pool is expected to give up threads altogether and run all 100 tasks,
// in index order, on the caller.
TEST(RunPool, ThreadThatCannotStartMovesEveryTaskToTheCaller) {
  // How a starter may fail: by saying so, by throwing, or by saying so although the thread
  // runs (that thread must still be joined, and must run no task).
  enum class Failure { returns_false, throws, returns_false_but_started };
  const struct {
    int fail_at;
    Failure how;
  } cases[] = {
      {0, Failure::returns_false}, {1, Failure::returns_false},
      {5, Failure::returns_false}, {0, Failure::throws},
      {3, Failure::throws},        {2, Failure::returns_false_but_started},
  };
  for (const auto& [fail_at, how] : cases) {
    int calls = 0;
    ThreadStarter flaky = [&, fail_at = fail_at, how = how](std::thread& out,
                                                            std::function<void()> body) {
      // calls counts every start attempt, so fail_at picks which worker's start fails; earlier
      // attempts really start threads.
      if (calls++ != fail_at) return start_system_thread(out, std::move(body));
      if (how == Failure::throws) throw std::system_error(EAGAIN, std::generic_category());
      if (how == Failure::returns_false_but_started) start_system_thread(out, std::move(body));
      return false;
    };
    const std::thread::id caller = std::this_thread::get_id();
    // Left unguarded because only the caller appends; runs on any other thread are counted in
    // foreign instead.
    std::vector<std::size_t> order;  // only the calling thread may run tasks here
    std::atomic<int> foreign{0};
    const auto outcome = run_pool(
        100, 8, "pool-test-",
        [&](std::size_t i) {
          if (std::this_thread::get_id() != caller) {
            foreign.fetch_add(1);
            return;
          }
          order.push_back(i);
        },
        flaky);
    EXPECT_FALSE(outcome.on_threads) << fail_at;
    EXPECT_EQ(foreign.load(), 0) << "a started worker ran a task of an abandoned pool";
    ASSERT_EQ(order.size(), 100u) << fail_at;
    for (std::size_t i = 0; i < order.size(); ++i) ASSERT_EQ(order[i], i);
  }
}

TEST(RunPool, EscapingExceptionsAreCountedAndStayOnTheirThread) {
  std::atomic<int> ran{0};
  const auto task = [&](std::size_t i) {
    ran.fetch_add(1);
    if (i % 7 == 0) throw std::runtime_error("task failed");
  };
  // An escaping exception is counted and does not stop the other tasks, on threads and on the
  // caller alike. ran is shared, so it reaches 100 after the second run.
  auto outcome = run_pool(50, 4, "pool-test-", task);
  EXPECT_TRUE(outcome.on_threads);
  EXPECT_EQ(outcome.escaped_exceptions, 8u);  // 0, 7, ..., 49
  EXPECT_EQ(ran.load(), 50);

  ThreadStarter never = [](std::thread&, std::function<void()>) { return false; };
  outcome = run_pool(50, 4, "pool-test-", task, never);
  EXPECT_FALSE(outcome.on_threads);
  EXPECT_EQ(outcome.escaped_exceptions, 8u);
  EXPECT_EQ(ran.load(), 100);
}

TEST(WorkerPool, BatchesShareTheThreadsAndEachTaskRunsOnce) {
  std::mutex mu;
  std::set<std::thread::id> ids;  // guarded by mu
  const auto batches = [&](WorkerPool& pool, bool on_threads) {
    // An empty batch between others checks that a zero-count run leaves the pool usable. Only task
    // 3 throws, so only batches larger than 3 count one exception.
    for (const std::size_t count : {100u, 0u, 1u, 37u}) {
      std::vector<std::atomic<int>> runs(count);
      const auto outcome = pool.run(count, [&](std::size_t i) {
        runs[i].fetch_add(1);
        {
          std::lock_guard lock(mu);
          ids.insert(std::this_thread::get_id());
        }
        if (i == 3) throw std::runtime_error("task failed");
      });
      EXPECT_EQ(outcome.on_threads, on_threads) << count;
      EXPECT_EQ(outcome.escaped_exceptions, count > 3 ? 1u : 0u) << count;
      for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(runs[i].load(), 1) << count << ": " << i;
    }
  };

  WorkerPool pool(4, "pool-test-");
  EXPECT_EQ(pool.threads(), 4u);
  batches(pool, true);
  EXPECT_LE(ids.size(), 4u);
  // While the pool has threads, the caller runs none of the tasks.
  EXPECT_FALSE(ids.contains(std::this_thread::get_id()));

  // A pool given up, one without threads, or one whose threads were released, runs every
  // batch on the caller.
  ThreadStarter never = [](std::thread&, std::function<void()>) { return false; };
  WorkerPool given_up(4, "pool-test-", never);
  WorkerPool none;
  WorkerPool released(4, "pool-test-");
  released.release();
  for (WorkerPool* p : {&given_up, &none, &released}) {
    EXPECT_EQ(p->threads(), 0u);
    ids.clear();
    batches(*p, false);
    EXPECT_EQ(ids, std::set<std::thread::id>{std::this_thread::get_id()});
  }
}

constexpr std::int64_t kMs = 1'000'000;

TEST(ProgressThrottle, ManyWorkersReportApartAndNeverAtOnce) {
  // A clock that moves 1 ms on every reading, shared by all workers: about two seconds pass
  // over the run, whatever the real speed of the machine.
  std::atomic<std::int64_t> clock{0};
  // Times are in the clock's units, with kMs of them per millisecond, so the interval is 100 ms.
  ProgressThrottle throttle(100 * kMs, 0);
  std::atomic<bool> inside{false};
  std::atomic<int> overlaps{0};
  struct Report {
    std::int64_t at;
    bool forced;
  };
  std::vector<Report> reports;  // written only inside the throttle's lock

  auto emit_at = [&](std::int64_t now, bool forced) {
    return [&, now, forced] {
      // exchange returns true if another emit is still running, which would mean two reports
      // overlapped.
      if (inside.exchange(true)) overlaps.fetch_add(1);
      reports.push_back({now, forced});
      std::this_thread::yield();
      inside.store(false);
    };
  };
  throttle.report(clock.load(), true, emit_at(clock.load(), true));
  const auto outcome = run_pool(2000, 8, "pool-test-", [&](std::size_t) {
    // fetch_add gives each task a distinct reading and advances the clock by 1 ms.
    const std::int64_t now = clock.fetch_add(kMs);
    throttle.report(now, false, emit_at(now, false));
  });
  throttle.report(clock.load(), true, emit_at(clock.load(), true));

  EXPECT_TRUE(outcome.on_threads);
  EXPECT_EQ(overlaps.load(), 0);
  ASSERT_GE(reports.size(), 3u);
  EXPECT_TRUE(reports.front().forced);
  EXPECT_TRUE(reports.back().forced);
  // 2000 readings 1 ms apart allow at most 20 unforced reports, plus the two forced ones.
  EXPECT_LE(reports.size(), 2u + 2000 / 100);
  for (std::size_t i = 1; i + 1 < reports.size(); ++i) {
    EXPECT_FALSE(reports[i].forced);
    // Consecutive reports are at least 100 ms apart; this includes the gap after the first forced
    // report.
    EXPECT_GE(reports[i].at - reports[i - 1].at, 100 * kMs) << "report " << i;
  }
}

TEST(ProgressThrottle, IntervalBoundaryAndClockGoingBack) {
  // The first pass comes at exactly 100 ms after time 0, so the bound is inclusive. A reading
  // earlier than the last report is refused. The forced report at 50 ms resets the reference, so
  // 149 ms fails and 150 ms passes.
  const struct {
    std::int64_t now;
    bool forced;
    bool passes;
  } steps[] = {
      {99 * kMs + 999'999, false, false},  // 99.999999 ms after the start
      {100 * kMs, false, true},            // exactly 100 ms
      {150 * kMs, false, false},
      {50 * kMs, false, false},  // earlier than the last report
      {50 * kMs, true, true},    // forced always passes, and becomes the last report
      {149 * kMs, false, false},
      {150 * kMs, false, true},
  };
  ProgressThrottle throttle(100 * kMs, 0);
  for (const auto& s : steps) {
    bool ran = false;
    // report's return value says whether emit ran, and the two must agree.
    EXPECT_EQ(throttle.report(s.now, s.forced, [&] { ran = true; }), s.passes) << s.now;
    EXPECT_EQ(ran, s.passes) << s.now;
  }
}

}  // namespace
}  // namespace qvn
