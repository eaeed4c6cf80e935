// The desktop shell: the window `main` with its web view showing the embedded front end, the
// bridge between the page and the program's commands, events to the page, the tray icon with
// Open, Quick Scan and Quit, close to tray, notifications and the native file dialogs. When the
// page's process stops, the page is reloaded once with a note saying so; when it stops again
// right after, a plain message takes its place.
//
// Everything here runs on the GTK main thread, except ShellPort::emit and ShellPort::notify,
// which any thread may call.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/app/dispatcher.hpp"
#include "core/app/shell_port.hpp"
#include "qvn/result.hpp"
#include "window_size.hpp"

namespace qvn::shell {

inline constexpr const char* kWindowTitle =
    "Quorvane \xE2\x80\x94 AI Session Security & Privacy Intelligence";
inline constexpr const char* kStartUri = "qvn://app/";

// What the shell needs of the program.
struct ShellHooks {
  // Starts the program's command `name`; false when no command has that name.
  std::function<bool(std::string_view name, std::string args_json, app::Responder respond)>
      dispatch;
  // Read at every close request of the window.
  std::function<bool()> close_to_tray;
  // The tray's Quick Scan; false when its thread could not be started.
  std::function<bool()> quick_scan;
};

struct ShellOptions {
  // Where the web view keeps its local storage; empty keeps nothing on disk.
  std::filesystem::path website_data_dir;
  // Where the application icon is written for the tray and notifications; empty: a theme icon.
  std::filesystem::path icon_dir;
  // Whether to put up the tray icon.
  bool tray = true;
};

class Shell final : public app::ShellPort {
 public:
  // Builds the window, the web view and the tray. GTK must be initialised. Fails with a plain
  // text.
  static Result<std::unique_ptr<Shell>> create(const ShellOptions& options);
  // Connects the program and starts: loads the front end and shows the window.
  void start(ShellHooks hooks);
  ~Shell() override;
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  void emit(std::string_view name, std::string payload_json) override;
  void notify(std::string_view title, std::string_view body) override;

  // Runs the GTK main loop until the application ends; returns the exit code.
  int run();
  // Ends the main loop with `code`.
  void quit(int code);
  // Destroys the window and its web view; later events and replies are dropped.
  void close_window();

  // The tray menu's three actions ("show", "quick", "quit") and the window's close button.
  void activate_menu_item(std::string_view id);
  void request_close();

  // Whether a tray host shows the tray icon right now.
  bool tray_visible() const;

  GtkWindow* window() const;
  WebKitWebView* view() const;

  struct Impl;

 private:
  explicit Shell(std::shared_ptr<Impl> impl);
  std::shared_ptr<Impl> impl_;
};

// The application's whole life on the main thread: initialises GTK (failing with a one-line
// message on standard error and exit code 1 when there is no display), builds the shell, lets
// `wire` connect the program to it (the port is the shell; the returned hooks serve it), runs
// the loop and returns its exit code.
int run_application(const ShellOptions& options,
                    const std::function<ShellHooks(app::ShellPort&)>& wire);

}  // namespace qvn::shell
