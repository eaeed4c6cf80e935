// What the application core needs of the desktop shell. The core knows no GTK: the shell
// implements this port, and tests use a recording fake.
#pragma once

#include <string>
#include <string_view>

namespace qvn::app {

class ShellPort {
 public:
  virtual ~ShellPort() = default;

  // Delivers the event `name` ("scan://progress", "scan://finished", "scan://error",
  // "monitor://scan") with its payload, one JSON text, to the front end. Callable from any
  // thread; events of one thread arrive in the order they were emitted.
  virtual void emit(std::string_view name, std::string payload_json) = 0;

  // Shows a desktop notification. Callable from any thread; a failure is dropped.
  virtual void notify(std::string_view title, std::string_view body) = 0;
};

}  // namespace qvn::app
