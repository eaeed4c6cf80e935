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

// A window of a test's own: the shell with no tray and its website data in the folder `name`
// under QVN_HOME, started with the test core.
struct TestWindow {
  std::unique_ptr<Shell> shell;
  std::unique_ptr<TestCore> core;
  WebKitWebView* view() const { return shell->view(); }
  GtkWindow* window() const { return shell->window(); }
};

// Opens a TestWindow and waits until its page has loaded; the shell's error, or a word that
// the page did not load within a hang.
Result<TestWindow> open_test_window(const std::string& name);

}  // namespace qvn::shell::testing
