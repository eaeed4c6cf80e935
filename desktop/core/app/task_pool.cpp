#include "core/app/task_pool.hpp"

#include <pthread.h>

#include <algorithm>
#include <system_error>

#include "base/platform_fs.hpp"

namespace qvn::app {

TaskPool::TaskPool(unsigned kept, unsigned most, std::chrono::milliseconds idle)
    : kept_(kept), most_(std::max(kept, most)), idle_wait_(idle) {
  std::lock_guard lock(mutex_);
  for (unsigned i = 0; i < kept; ++i) {
    if (!start_thread()) break;
  }
}

TaskPool::~TaskPool() {
  std::deque<std::function<void()>> dropped;
  std::map<std::uint64_t, std::thread> running;
  std::vector<std::thread> ended;
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
    dropped.swap(queue_);
    // Once closing, no thread moves itself to ended_: each one just returns.
    running.swap(threads_);
    ended.swap(ended_);
  }
  ready_.notify_all();
  for (auto& [id, t] : running) t.join();
  for (std::thread& t : ended) t.join();
}

std::string TaskPool::start_error() const {
  std::lock_guard lock(mutex_);
  return start_error_;
}

std::size_t TaskPool::thread_count() const {
  std::lock_guard lock(mutex_);
  return threads_.size();
}

bool TaskPool::start_thread() {
  const std::uint64_t id = next_id_++;
  try {
    // The new thread needs mutex_ before it looks itself up, so it finds itself in threads_.
    threads_.emplace(id, std::thread([this, id] {
                       const std::string name = "qvn-task-" + std::to_string(id);
                       pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
                       work(id);
                     }));
    return true;
  } catch (const std::system_error& e) {
    if (start_error_.empty()) {
      start_error_ = "cannot start a command thread: " + platform::os_error_text(e.code());
    }
    return false;
  }
}

bool TaskPool::submit(std::function<void()> task) {
  std::vector<std::thread> ended;
  {
    std::lock_guard lock(mutex_);
    if (closing_) return false;
    queue_.push_back(std::move(task));
    // Every waiting thread has a queued task to take already: one more thread takes this one.
    if (queue_.size() > idle_ && threads_.size() < most_) start_thread();
    if (threads_.empty()) {
      queue_.pop_back();
      return false;
    }
    ended.swap(ended_);
  }
  ready_.notify_one();
  // Threads that ended for want of work are joined here, off the lock; they are leaving already.
  for (std::thread& t : ended) t.join();
  return true;
}

void TaskPool::work(std::uint64_t id) {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      ++idle_;
      const bool woken =
          ready_.wait_for(lock, idle_wait_, [&] { return closing_ || !queue_.empty(); });
      --idle_;
      if (closing_) return;
      if (!woken) {
        if (threads_.size() > kept_) {
          auto self = threads_.find(id);
          ended_.push_back(std::move(self->second));
          threads_.erase(self);
          return;
        }
        continue;
      }
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
  }
}

unsigned default_task_threads() { return std::max(4u, std::thread::hardware_concurrency()); }

}  // namespace qvn::app
