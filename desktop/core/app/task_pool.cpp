#include "core/app/task_pool.hpp"

#include <pthread.h>

#include <algorithm>
#include <system_error>

#include "base/platform_fs.hpp"

namespace qvn::app {

TaskPool::TaskPool(unsigned threads) {
  for (unsigned i = 0; i < threads; ++i) {
    try {
      threads_.emplace_back([this, i] {
        const std::string name = "qvn-task-" + std::to_string(i);
        pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
        work();
      });
    } catch (const std::system_error& e) {
      start_error_ = "cannot start a command thread: " + platform::os_error_text(e.code());
      break;
    }
  }
}

TaskPool::~TaskPool() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
    dropped.swap(queue_);
  }
  ready_.notify_all();
  for (std::thread& t : threads_) t.join();
}

bool TaskPool::submit(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (closing_ || threads_.empty()) return false;
    queue_.push_back(std::move(task));
  }
  ready_.notify_one();
  return true;
}

void TaskPool::work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [&] { return closing_ || !queue_.empty(); });
      if (closing_) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
  }
}

unsigned default_task_threads() { return std::max(4u, std::thread::hardware_concurrency()); }

}  // namespace qvn::app
