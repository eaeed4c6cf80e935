// open_in_editor and reveal_in_folder: from a finding to its file, in outside programs that are
// started without a shell and not waited for.

#include "core/app/state.hpp"
#include "core/commands/bodies.hpp"
#include "core/commands/routines.hpp"
#include "qvn/report.hpp"

namespace qvn::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// How long the file manager may take to answer the request to show a file.
constexpr std::chrono::seconds kShowItemsTimeout = 5s;

// The file manager's ShowItems call through gdbus: the file as a URI (percent-encoded, so it
// cannot break out of the quoted array) and an empty start-up id.
std::vector<std::string> show_items_args(std::string_view path) {
  return {"call",
          "--session",
          "--timeout",
          std::to_string(kShowItemsTimeout.count()),
          "--dest",
          "org.freedesktop.FileManager1",
          "--object-path",
          "/org/freedesktop/FileManager1",
          "--method",
          "org.freedesktop.FileManager1.ShowItems",
          "['" + path_to_file_uri(path) + "']",
          "''"};
}

}  // namespace

Result<std::string> open_in_editor(AppState& state, const CommandArgs& args) {
  auto id = args.text("id");
  if (!id.ok()) return Err(id.error());
  auto location = resolve_finding_file(state, *id);
  if (!location.ok()) return Err(location.error());
  if (location->compressed || location->line == 0) {
    return Err(std::string("this file is compressed or binary; use Reveal instead"));
  }
  const auto editor = find_code_editor();
  if (!editor) return Err(std::string("Visual Studio Code was not found"));
  const std::string target = location->path + ":" + std::to_string(location->line) + ":" +
                             std::to_string(location->column);
  if (auto started = state.launcher.start(*editor, {"--goto", target}); !started.ok()) {
    return Err(started.error());
  }
  return std::string("null");
}

Result<std::string> reveal_in_folder(AppState& state, const CommandArgs& args) {
  auto id = args.text("id");
  if (!id.ok()) return Err(id.error());
  auto location = resolve_finding_file(state, *id);
  if (!location.ok()) return Err(location.error());
  const Launcher& launcher = state.launcher;
  auto shown = launcher.run(launcher.gdbus, show_items_args(location->path), kShowItemsTimeout);
  if (shown.ok() && *shown == 0) return std::string("null");
  // No file manager answered: open the folder that holds the file instead.
  const fs::path folder = fs::path(location->path).parent_path();
  if (auto started = launcher.start(launcher.xdg_open, {folder.string()}); !started.ok()) {
    return Err(started.error());
  }
  return std::string("null");
}

}  // namespace qvn::app
