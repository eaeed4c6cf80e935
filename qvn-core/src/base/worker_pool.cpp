#include "base/worker_pool.hpp"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <vector>

namespace qvn {

unsigned worker_count(std::uint32_t threads, unsigned logical_processors) {
  constexpr unsigned kMaxConfigured = 64;
  constexpr unsigned kMaxAutomatic = 8;
  constexpr unsigned kWhenUnknown = 4;
  if (threads > 0) return std::min<std::uint32_t>(threads, kMaxConfigured);
  if (logical_processors == 0) return kWhenUnknown;
  return std::min(logical_processors, kMaxAutomatic);
}
namespace {

// Held back by the workers until every thread of the pool exists, so that a pool that cannot
// be completed is given up before any task has run.
class StartGate {
 public:
  enum class Verdict { pending, run, abandon };

  void open(Verdict verdict) {
    {
      std::lock_guard lock(mu_);
      verdict_ = verdict;
    }
    cv_.notify_all();
  }

  Verdict wait() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [this] { return verdict_ != Verdict::pending; });
    return verdict_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  Verdict verdict_ = Verdict::pending;  // guarded by mu_
};

bool run_guarded(const std::function<void(std::size_t)>& task, std::size_t index) {
  try {
    task(index);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

bool start_system_thread(std::thread& out, std::function<void()> body) {
  try {
    out = std::thread(std::move(body));
    return true;
  } catch (...) {  // std::system_error, or no memory for the thread's state
    return false;
  }
}

void set_current_thread_name(std::string_view name) {
  std::string cut(name.substr(0, 15));
  pthread_setname_np(pthread_self(), cut.c_str());
}

PoolOutcome run_pool(std::size_t count, unsigned workers, std::string_view name_prefix,
                     const std::function<void(std::size_t)>& task, const ThreadStarter& start) {
  PoolOutcome outcome;
  std::atomic<std::size_t> escaped{0};
  const std::size_t threads = std::min<std::size_t>(workers, count);

  bool started_all = threads > 0;
  if (started_all) {
    std::atomic<std::size_t> next{0};
    StartGate gate;
    std::vector<std::thread> pool;
    pool.reserve(threads);
    for (std::size_t w = 0; w < threads; ++w) {
      // Any failure to start a thread, thrown or returned, gives the pool up; the threads
      // already waiting at the gate are told so and joined.
      std::thread t;
      bool started = false;
      try {
        std::string thread_name = std::string(name_prefix) + std::to_string(w);
        auto body = [&, thread_name = std::move(thread_name)] {
          set_current_thread_name(thread_name);
          if (gate.wait() != StartGate::Verdict::run) return;
          for (std::size_t i = next.fetch_add(1, std::memory_order_relaxed); i < count;
               i = next.fetch_add(1, std::memory_order_relaxed)) {
            if (!run_guarded(task, i)) escaped.fetch_add(1, std::memory_order_relaxed);
          }
        };
        started = start(t, std::move(body));
      } catch (...) {
        started = false;
      }
      // A thread that runs is joined even when its starter reported a failure.
      if (t.joinable()) pool.push_back(std::move(t));
      if (!started || pool.size() != w + 1) {
        started_all = false;
        break;
      }
    }
    gate.open(started_all ? StartGate::Verdict::run : StartGate::Verdict::abandon);
    for (std::thread& t : pool) t.join();
  }

  outcome.on_threads = started_all;
  if (!started_all) {
    for (std::size_t i = 0; i < count; ++i) {
      if (!run_guarded(task, i)) escaped.fetch_add(1, std::memory_order_relaxed);
    }
  }
  outcome.escaped_exceptions = escaped.load();
  return outcome;
}

}  // namespace qvn
