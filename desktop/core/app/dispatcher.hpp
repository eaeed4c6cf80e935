// The command dispatcher: the program's 26 command names, two answered at once, the other 24
// run as tasks on a pool of threads.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace qvn::app {

struct AppState;

// One reply to one command: `ok` with `body` a JSON text, or not `ok` with `body` the plain
// English error text.
struct Reply {
  bool ok = false;
  std::string body;
};

// Receives exactly one reply. Called on the dispatcher's caller thread for the two immediate
// commands and on a task thread for the others.
using Responder = std::function<void(Reply)>;

class Dispatcher {
 public:
  // `state` must outlive the dispatcher. `threads` 0 picks a count from the machine.
  explicit Dispatcher(AppState& state, unsigned threads = 0);
  // Waits for the tasks that are running; no new task starts.
  ~Dispatcher();
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  // Starts command `name` with `args_json` (the JSON object the front end sent). Returns false,
  // without calling `respond`, when no command has that exact name; the shell then answers
  // "Command {name} not found". Never blocks on a command, a scan or the store.
  bool dispatch(std::string_view name, std::string args_json, Responder respond);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qvn::app
