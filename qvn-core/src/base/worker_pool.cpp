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

WorkerPool pool_for(std::size_t items, std::size_t least, std::string_view name_prefix) {
  if (items < least) return WorkerPool();
  return WorkerPool(worker_count(0, std::thread::hardware_concurrency()), name_prefix);
}

namespace {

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

WorkerPool::WorkerPool(unsigned workers, std::string_view name_prefix, const ThreadStarter& start) {
  threads_.reserve(workers);
  for (unsigned w = 0; w < workers; ++w) {
    // Any failure to start a thread, thrown or returned, gives the pool up; the threads
    // already started are told to end and joined.
    std::thread t;
    bool started = false;
    try {
      std::string thread_name = std::string(name_prefix) + std::to_string(w);
      started = start(t, [this, thread_name = std::move(thread_name)] {
        set_current_thread_name(thread_name);
        work();
      });
    } catch (...) {
      started = false;
    }
    // A thread that runs is joined even when its starter reported a failure.
    if (t.joinable()) threads_.push_back(std::move(t));
    if (!started || threads_.size() != w + 1) {
      stop();
      return;
    }
  }
}

WorkerPool::~WorkerPool() { stop(); }

void WorkerPool::release() {
  {
    std::lock_guard lock(mu_);
    ending_ = true;
  }
  posted_.notify_all();
  released_ = true;
}

void WorkerPool::stop() {
  release();
  for (std::thread& t : threads_) t.join();
  threads_.clear();
}

void WorkerPool::work() {
  std::uint64_t seen = 0;  // batches posted when this thread last looked
  std::unique_lock lock(mu_);
  while (true) {
    posted_.wait(lock, [&] { return ending_ || posted_count_ != seen; });
    if (ending_) return;
    seen = posted_count_;
    const std::shared_ptr<Batch> batch = batch_;
    lock.unlock();
    // An index below the count is taken only while the batch runs: run waits for its task.
    std::size_t finished = 0;
    for (std::size_t i = batch->next.fetch_add(1, std::memory_order_relaxed); i < batch->count;
         i = batch->next.fetch_add(1, std::memory_order_relaxed)) {
      if (!run_guarded(*batch->task, i)) batch->escaped.fetch_add(1, std::memory_order_relaxed);
      ++finished;
    }
    lock.lock();
    if (finished > 0) {
      batch->finished += finished;
      if (batch->finished == batch->count) finished_.notify_one();
    }
  }
}

PoolOutcome WorkerPool::run(std::size_t count, const std::function<void(std::size_t)>& task) {
  PoolOutcome outcome;
  if (threads_.empty() || released_) {
    for (std::size_t i = 0; i < count; ++i) {
      if (!run_guarded(task, i)) ++outcome.escaped_exceptions;
    }
    return outcome;
  }
  outcome.on_threads = true;
  if (count == 0) return outcome;
  // The batch ends when its last task has finished, not when every thread has looked at it:
  // a thread that wakes late holds nobody up.
  auto batch = std::make_shared<Batch>();
  batch->task = &task;
  batch->count = count;
  std::unique_lock lock(mu_);
  batch_ = batch;
  ++posted_count_;
  posted_.notify_all();
  // The batch stays posted (a thread that wakes late finds every index taken) until the next.
  finished_.wait(lock, [&] { return batch->finished == count; });
  outcome.escaped_exceptions = batch->escaped.load(std::memory_order_relaxed);
  return outcome;
}

PoolOutcome run_pool(std::size_t count, unsigned workers, std::string_view name_prefix,
                     const std::function<void(std::size_t)>& task, const ThreadStarter& start) {
  WorkerPool pool(static_cast<unsigned>(std::min<std::size_t>(workers, count)), name_prefix, start);
  return pool.run(count, task);
}

}  // namespace qvn
