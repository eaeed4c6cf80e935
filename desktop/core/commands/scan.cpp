// start_scan and the reading of its ScanOptions.

#include "core/app/echo_excerpt.hpp"
#include "core/app/state.hpp"
#include "core/commands/bodies.hpp"
#include "core/jobs/scan_job.hpp"

namespace qvn::app {
namespace {

using Json = nlohmann::ordered_json;

// Reads the options object; the error is the reason text of the argument error.
Result<ScanOptions> read_scan_options(const Json& value) {
  // Keys are read in object order, and the first field that fails returns its own reason text.
  if (!value.is_object()) return Err(invalid_type(value, "struct ScanOptions"));
  ScanOptions options;
  // Only mode is required; every other field keeps its ScanOptions default when absent.
  bool has_mode = false;
  for (auto it = value.begin(); it != value.end(); ++it) {
    const std::string& key = it.key();
    const Json& v = it.value();
    std::optional<std::string> error;
    auto take_list = [&](std::vector<std::string>& into) {
      auto list = read_text_list(v);
      if (list.ok()) {
        into = std::move(list).value();
      } else {
        error = list.error();
      }
    };
    // A key outside this chain is ignored without error.
    if (key == "mode") {
      auto mode = read_text(v);
      if (!mode.ok()) return Err(mode.error());
      options.mode = std::move(mode).value();
      has_mode = true;
    } else if (key == "agents") {
      take_list(options.agents);
    } else if (key == "areas") {
      take_list(options.areas);
    } else if (key == "includeOptional") {
      auto flag = read_boolean(v);
      if (!flag.ok()) return Err(flag.error());
      options.include_optional = *flag;
    } else if (key == "project") {
      // null is accepted and leaves the project empty; any other value must be text.
      if (v.is_null()) {
        options.project.reset();
      } else {
        auto project = read_text(v);
        if (!project.ok()) return Err(project.error());
        options.project = std::move(project).value();
      }
    } else if (key == "categories") {
      take_list(options.categories);
    } else if (key == "customPaths") {
      take_list(options.custom_paths);
    } else if (key == "threads") {
      auto threads = read_unsigned(v, "usize");
      if (!threads.ok()) return Err(threads.error());
      options.threads = *threads;
    }
    if (error) return Err(*error);
  }
  // For example, {"agents":[]} fails here even though every field it holds is valid.
  if (!has_mode) return Err(std::string("missing field `mode`"));
  return options;
}

}  // namespace

Result<std::string> start_scan(AppState& state, const CommandArgs& args) {
  auto value = args.require("options");
  if (!value.ok()) return Err(value.error());
  // The reason text is wrapped by args.invalid under the argument name "options".
  auto options = read_scan_options(**value);
  if (!options.ok()) return Err(args.invalid("options", options.error()));
  // This check comes before the mode check, so an unknown mode sent while a scan runs gets
  // kScanAlreadyRunning.
  if (state.scan_running->load()) return Err(std::string(kScanAlreadyRunning));
  // The mode text is only checked to be known here; the parsed value is discarded and the text
  // itself goes to the job.
  if (!parse_scan_mode(options->mode).ok()) {
    return Err("unknown scan mode '" + echo_excerpt(options->mode) + "'");
  }
  // Takes the scan flag before the reply: a command that comes after it finds the scan running.
  if (auto started = start_scan_thread(state, std::move(options).value()); !started.ok()) {
    return Err(started.error());
  }
  // The JSON text null is the reply on success.
  return std::string("null");
}

}  // namespace qvn::app
