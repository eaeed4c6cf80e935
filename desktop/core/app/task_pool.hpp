// A small pool of threads running queued tasks in arrival order, side by side.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qvn::app {

class TaskPool {
 public:
  // Starts up to `threads` threads named "qvn-task-N"; fewer when the system refuses more
  // (start_error() says why the first refusal happened).
  explicit TaskPool(unsigned threads);
  // Lets the running tasks finish and joins every thread; queued tasks that have not started
  // are dropped without running.
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  const std::string& start_error() const { return start_error_; }

  // Queues a task; false (the task is dropped) when the pool has no thread or is closing.
  // A task must not throw.
  bool submit(std::function<void()> task);

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;  // guarded by mutex_
  bool closing_ = false;                     // guarded by mutex_
  std::vector<std::thread> threads_;
  std::string start_error_;
};

// The number of pool threads for a request of 0: the logical processors, at least 4.
unsigned default_task_threads();

}  // namespace qvn::app
