// The application core that the window tests run the shell with: the real one when it is built,
// else a stand-in with a few commands of its own.
#pragma once

#include <memory>
#include <string>

#include "core/app/shell_port.hpp"
#include "shell.hpp"

namespace qvn::shell::testing {

class TestCore {
 public:
  virtual ~TestCore() = default;
  virtual ShellHooks hooks() = 0;
  virtual void set_close_to_tray(bool on) = 0;
  // How often the tray's Quick Scan started one. Each one ends with "scan://finished" to the page
  // (the stand-in reports one finding).
  virtual int quick_scans() const = 0;
  // Whether the next Quick Scan's thread fails to start.
  virtual void fail_quick_scan(bool fail) = 0;
  virtual bool real() const = 0;

  // A command with its arguments that resolves with `value` (JSON), and one that rejects with
  // exactly `error`.
  struct Call {
    std::string cmd;
    std::string args_json;
    std::string value;
    std::string error;
  };
  virtual Call resolving_call() const = 0;
  virtual Call failing_call() const = 0;
};

// `port` is the shell the core reports to.
std::unique_ptr<TestCore> make_test_core(app::ShellPort& port);

}  // namespace qvn::shell::testing
