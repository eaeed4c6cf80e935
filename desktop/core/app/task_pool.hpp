// A pool of threads running queued tasks in arrival order, side by side. It grows while every
// thread is busy, so that a task never waits behind tasks that block (a locked store, a slow
// disk), and shrinks back when the extra threads have nothing to do.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qvn::app {

// The most threads a pool runs at once; past it, tasks wait for a thread to come free.
inline constexpr unsigned kMaxTaskThreads = 64;

// How long a thread above the pool's kept count waits for work before it ends.
inline constexpr std::chrono::milliseconds kTaskThreadIdle{std::chrono::seconds(30)};

class TaskPool {
 public:
  // Starts `kept` threads named "qvn-task-N", which live as long as the pool. While every thread
  // is busy, a queued task starts one more thread, up to max(kept, `most`) in all; such a
  // thread ends after `idle` without work. Fewer threads run when the system refuses more
  // (start_error() says why the first refusal happened).
  explicit TaskPool(unsigned kept, unsigned most = kMaxTaskThreads,
                    std::chrono::milliseconds idle = kTaskThreadIdle);
  // Lets the running tasks finish and joins every thread; queued tasks that have not started
  // are dropped without running.
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  std::string start_error() const;
  // The threads running now, busy or idle.
  std::size_t thread_count() const;

  // Queues a task; false (the task is dropped) when the pool has no thread and cannot start
  // one, or is closing. A task must not throw.
  bool submit(std::function<void()> task);

 private:
  // Starts one thread; false when the system refuses. Called with mutex_ held.
  bool start_thread();
  void work(std::uint64_t id);

  const std::size_t kept_;
  const std::size_t most_;
  const std::chrono::milliseconds idle_wait_;

  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;       // guarded by mutex_
  std::map<std::uint64_t, std::thread> threads_;  // guarded by mutex_
  std::vector<std::thread> ended_;                // guarded by mutex_; still to be joined
  std::size_t idle_ = 0;                          // guarded by mutex_; threads waiting for work
  std::uint64_t next_id_ = 0;                     // guarded by mutex_
  bool closing_ = false;                          // guarded by mutex_
  std::string start_error_;                       // guarded by mutex_
};

// The number of kept pool threads for a request of 0: the logical processors, at least 4.
unsigned default_task_threads();

}  // namespace qvn::app
