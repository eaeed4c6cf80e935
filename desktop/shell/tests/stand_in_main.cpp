// The shell with the stand-in core, for trying the window without the application core.
#include "qvn/datadir.hpp"
#include "shell.hpp"
#include "test_core.hpp"

int main() {
  std::unique_ptr<qvn::shell::testing::TestCore> core;
  qvn::shell::ShellOptions options;
  return qvn::shell::run_application(options, [&](qvn::app::ShellPort& port) {
    core = qvn::shell::testing::make_test_core(port);
    return core->hooks();
  });
}
