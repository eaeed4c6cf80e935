// The window tests with the application core itself, in a data folder and agent homes of their
// own (QVN_HOME, CLAUDE_CONFIG_DIR and CODEX_HOME, set by the suite).
#include <atomic>
#include <cstdlib>
#include <filesystem>

#include "core/app/dispatcher.hpp"
#include "core/app/state.hpp"
#include "core_hooks.hpp"
#include "test_core.hpp"

namespace qvn::shell::testing {
namespace {

class RealCore final : public TestCore {
 public:
  explicit RealCore(app::ShellPort& port) {
    state_.port = &port;
    dispatcher_ = std::make_unique<app::Dispatcher>(state_, 2);
  }
  ShellHooks hooks() override {
    ShellHooks h = core_hooks(state_, *dispatcher_);
    h.quick_scan = [this, real = h.quick_scan] {
      if (fail_quick_.load() || !real()) return false;
      ++quick_scans_;
      return true;
    };
    return h;
  }
  void set_close_to_tray(bool on) override { state_.close_to_tray = on; }
  int quick_scans() const override { return quick_scans_.load(); }
  void fail_quick_scan(bool fail) override { fail_quick_ = fail; }
  bool real() const override { return true; }
  Call resolving_call() const override { return {"scan_running", "{}", "false", ""}; }
  Call failing_call() const override {
    return {"no_such_command", "{}", "", "Command no_such_command not found"};
  }

 private:
  app::AppState state_;
  std::unique_ptr<app::Dispatcher> dispatcher_;
  std::atomic<bool> fail_quick_{false};
  std::atomic<int> quick_scans_{0};
};

}  // namespace

std::unique_ptr<TestCore> make_test_core(app::ShellPort& port) {
  return std::make_unique<RealCore>(port);
}

}  // namespace qvn::shell::testing
