// A pool of worker threads for one batch of indexed tasks, and the throttle that keeps progress
// reports apart. Internal to the core library.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace qvn {

// The number of worker threads for a batch: `threads` up to 64 when it is above 0; otherwise
// the number of logical processors up to 8, or 4 when the system reports none (0).
unsigned worker_count(std::uint32_t threads, unsigned logical_processors);

// Starts `out` as a thread running `body`. Returns false, leaving `out` empty, when the system
// cannot start a thread. Tests substitute a starter that fails on purpose.
using ThreadStarter = std::function<bool(std::thread& out, std::function<void()> body)>;

// The real starter: std::thread, with the system's refusal caught.
bool start_system_thread(std::thread& out, std::function<void()> body);

// Names the calling thread, cut to the 15 bytes the system keeps. Best effort.
void set_current_thread_name(std::string_view name);

struct PoolOutcome {
  // True when the tasks ran on the pool's threads; false when they ran one after another on
  // the calling thread (no tasks, no worker asked for, or a thread could not be started).
  bool on_threads = false;
  // Tasks that threw. A task is expected to catch its own failures; this only counts the ones
  // that escaped, so that they are neither lost nor allowed to end the process.
  std::size_t escaped_exceptions = 0;
};

// A fixed set of worker threads that runs batches of indexed tasks, one batch at a time, so
// that the steps of one job share their threads instead of each starting its own.
class WorkerPool {
 public:
  // No threads: every batch runs on the calling thread.
  WorkerPool() = default;
  // Starts `workers` threads, named `name_prefix` followed by the worker's index from 0. When
  // one of them cannot be started, the pool is given up: the threads already started end
  // without running a task, and every batch runs on the calling thread.
  WorkerPool(unsigned workers, std::string_view name_prefix,
             const ThreadStarter& start = start_system_thread);
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  // Ends the threads and joins them.
  ~WorkerPool();

  // The threads that run batches: 0 when the pool was given up, released or none was asked
  // for.
  std::size_t threads() const { return released_ ? 0 : threads_.size(); }

  // Runs task(i) exactly once for every i in [0, count) and returns when all have finished.
  // The threads take the indices in ascending order from a shared counter; with no threads,
  // the tasks run in index order on the calling thread. One batch at a time: neither from two
  // threads at once nor from inside a task.
  //
  // `task` is called concurrently from several threads; whatever it shares must be safe for
  // that. Results belong in per-index slots, which the caller may read once this returns.
  PoolOutcome run(std::size_t count, const std::function<void(std::size_t)>& task);

  // Tells the threads to end, without waiting for them: they end while the caller goes on, and
  // the destructor joins them. Every later batch runs on the calling thread. Not from inside a
  // task.
  void release();

 private:
  // One call of run: its tasks, and how far they have got. A thread that wakes late may still
  // hold a batch that has ended; it then takes no index from it.
  struct Batch {
    const std::function<void(std::size_t)>* task = nullptr;
    std::size_t count = 0;
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> escaped{0};
    std::size_t finished = 0;  // tasks done; guarded by the pool's mu_
  };

  void work();
  // Ends the threads and joins them; afterwards every batch runs on the calling thread.
  void stop();

  std::vector<std::thread> threads_;
  bool released_ = false;  // only the pool's owner reads and writes it
  std::mutex mu_;
  std::condition_variable posted_;    // a batch was posted, or the pool ends
  std::condition_variable finished_;  // the last task of the batch finished
  // Guarded by mu_:
  std::shared_ptr<Batch> batch_;  // posted last
  std::uint64_t posted_count_ = 0;
  bool ending_ = false;
};

// A pool for a job of `items`: the machine's threads (as worker_count chooses them), named
// `name_prefix`, from `least` items on; below that none, and the job runs on the calling thread,
// where starting threads would cost more than they save.
WorkerPool pool_for(std::size_t items, std::size_t least, std::string_view name_prefix);

// Runs task(i) exactly once for every i in [0, count) on a pool of its own, of up to `workers`
// threads (never more than there are tasks), named as WorkerPool's. Returns when every task
// has finished and every thread has been joined.
//
// When one of the threads cannot be started, the pool is given up before any task runs, and
// all tasks run in index order on the calling thread.
PoolOutcome run_pool(std::size_t count, unsigned workers, std::string_view name_prefix,
                     const std::function<void(std::size_t)>& task,
                     const ThreadStarter& start = start_system_thread);

// Lets a report through at most once per interval, plus every forced report, and runs the
// report under one lock so that reports never overlap. Times are monotonic nanoseconds from a
// clock of the caller's choosing. Safe to share between threads.
class ProgressThrottle {
 public:
  ProgressThrottle(std::int64_t interval_ns, std::int64_t start_ns)
      : interval_ns_(interval_ns), last_ns_(start_ns) {}

  // Runs `emit` while holding the lock when `forced`, or when `now_ns` lies at least the
  // interval after the last report; a time earlier than the last report lets nothing through.
  // Returns whether `emit` ran. `emit` must not throw.
  template <class Emit>
  bool report(std::int64_t now_ns, bool forced, Emit&& emit) {
    std::lock_guard lock(mu_);
    if (!forced) {
      if (now_ns < last_ns_ || now_ns - last_ns_ < interval_ns_) return false;
    }
    last_ns_ = now_ns;
    emit();
    return true;
  }

 private:
  const std::int64_t interval_ns_;
  std::mutex mu_;
  std::int64_t last_ns_;  // guarded by mu_: time of the last report that went through
};

}  // namespace qvn
