/*
 * Runs a background body on a detached thread under a name the system shows. An exception that
 * escapes the body is swallowed inside the thread, and a thread the system refuses becomes an
 * error text instead of ending the process.
 */
#include "core/platform/threads.hpp"

#include <pthread.h>

#include <string>
#include <system_error>
#include <thread>

namespace qvn::app {

Result<Ok> start_detached_thread(std::string_view name, std::function<void()> body) {
  // The Linux thread-name limit is 16 bytes including the terminator; a longer name would make
  // pthread_setname_np fail.
  std::string thread_name(name.substr(0, 15));
  try {
    std::thread thread([thread_name, body = std::move(body)]() mutable {
      if (!thread_name.empty()) pthread_setname_np(pthread_self(), thread_name.c_str());
      try {
        body();
      } catch (...) {
        // Nothing outside the thread waits for it, so there is nobody to tell.
      }
    });
    thread.detach();
  } catch (const std::system_error& e) {
    std::string what = name.empty() ? std::string("a thread") : "thread " + std::string(name);
    return Err("cannot start " + what + ": " + e.code().message() + " (os error " +
               std::to_string(e.code().value()) + ")");
  }
  return Ok{};
}

}  // namespace qvn::app
