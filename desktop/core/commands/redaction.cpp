// redact_copy.

#include <sys/stat.h>

#include "base/platform_fs.hpp"
#include "core/app/json_text.hpp"
#include "core/commands/bodies.hpp"
#include "core/commands/output_paths.hpp"
#include "core/commands/routines.hpp"
#include "qvn/datadir.hpp"
#include "qvn/detect.hpp"
#include "qvn/discovery.hpp"
#include "qvn/fingerprint.hpp"
#include "qvn/redact.hpp"

namespace qvn::app {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

}  // namespace

Result<std::string> redact_copy(AppState&, const CommandArgs& args) {
  auto source = args.text("source");
  if (!source.ok()) return Err(source.error());
  auto output = args.text("output");
  if (!output.ok()) return Err(output.error());
  if (!fs::path(*source).is_absolute() || !fs::path(*output).is_absolute()) {
    return Err(std::string("absolute paths required"));
  }
  // The system reads a path up to its first NUL: the rest would be dropped without a word.
  if (holds_nul(*source)) return Err(std::string("cannot read source: the path holds a NUL byte"));
  if (holds_nul(*output)) {
    return Err(std::string("cannot write output: the path holds a NUL byte"));
  }
  if (inside_data_folder(*output)) {
    return Err(std::string(
        "cannot write output: the program's data folder holds its own files (choose another "
        "path)"));
  }
  // The copy is plain text: under a compressed file's name, every later scan would fail to
  // decompress it and read nothing of it.
  if (is_zstd_path(*output)) {
    return Err(std::string(
        "cannot write output: a redacted copy is not compressed, so its name cannot end in .zst "
        "(choose another name)"));
  }
  // Only a file can be written: a folder or a device there is no "file that already exists".
  if (struct stat st{}; ::stat(output->c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    return Err("cannot write output: " + platform::display_path(*output) +
               (S_ISDIR(st.st_mode) ? " is a folder (choose a file name in it)"
                                    : " is not a regular file (choose another path)"));
  }

  auto rules = load_rule_set();
  if (!rules.ok()) return Err(rules.error());
  const RuleSelection selection = select_rules(*rules, RuleFilter{});
  auto redacted = [&]() -> Result<RedactionResult> {
    // The key is wiped when it goes out of scope, on every path.
    auto key = load_or_create_fingerprint_key(key_file_path());
    if (!key.ok()) return Err(fingerprint_key_error_text(key.error()));
    auto result = write_redacted_copy(*source, *output, selection, *key, ScanLimits{});
    if (!result.ok()) return Err(redact_error_text(result.error()));
    return std::move(result).value();
  }();
  if (!redacted.ok()) return Err(redacted.error());

  Json out = Json::object();
  out["source"] = redacted->source;
  out["output"] = *output;
  out["redactions"] = redacted->redactions;
  out["by_category"] = Json::object();
  for (const auto& [category, count] : redacted->by_category) out["by_category"][category] = count;
  out["remaining_findings"] = redacted->remaining_findings;
  out["valid_jsonl_records"] = redacted->valid_jsonl_records
                                   ? Json::array({redacted->valid_jsonl_records->first,
                                                  redacted->valid_jsonl_records->second})
                                   : Json(nullptr);
  out["warning"] = redacted->warning;
  return json_text(out);
}

}  // namespace qvn::app
