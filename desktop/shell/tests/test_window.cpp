// The window a window test opens: the shell with the test core, its page loaded.
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <utility>

#include "page_driver.hpp"
#include "test_core.hpp"

namespace qvn::shell::testing {

Result<TestWindow> open_test_window(const std::string& name) {
  ShellOptions options;
  options.website_data_dir = std::filesystem::path(getenv("QVN_HOME")) / name / "webview";
  options.tray = false;
  Result<std::unique_ptr<Shell>> created = Shell::create(options);
  if (!created.ok()) return Err(created.error());
  TestWindow out;
  out.shell = std::move(created).value();
  out.core = make_test_core(*out.shell);
  out.shell->start(out.core->hooks());
  WebKitWebView* view = out.view();
  if (!pump_until([&] { return !webkit_web_view_is_loading(view); }))
    return Err(std::string("the page did not load"));
  return out;
}

}  // namespace qvn::shell::testing
