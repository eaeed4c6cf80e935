// list_rules, validate_custom_rules and save_custom_rules.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "base/platform_fs.hpp"
#include "core/command_bodies.hpp"
#include "core/json_text.hpp"
#include "core/routines.hpp"
#include "qvn/datadir.hpp"
#include "qvn/rules.hpp"

namespace qvn::app {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kCustomRulesMaxBytes = 1048576;
constexpr std::string_view kCustomRulesFile = "custom.toml";

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    std::size_t extra = 0;
    char32_t c = 0;
    if (b < 0x80) {
      ++i;
      continue;
    }
    if (b >= 0xC2 && b <= 0xDF) {
      extra = 1;
      c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      extra = 2;
      c = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      extra = 3;
      c = b & 0x07;
    } else {
      return false;
    }
    if (i + extra >= text.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto cb = static_cast<unsigned char>(text[i + k]);
      if ((cb & 0xC0) != 0x80) return false;
      c = (c << 6) | (cb & 0x3F);
    }
    if ((extra == 2 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) ||
        (extra == 3 && (c < 0x10000 || c > 0x10FFFF))) {
      return false;
    }
    i += extra + 1;
  }
  return true;
}

// The file's text, read as the rule loader reads it: a regular file (links followed, as the
// loader follows them) of at most the loader's size, opened without ever blocking, so that a
// FIFO or a device there cannot hold the command. Empty when it is missing, of another kind,
// larger, unreadable or not UTF-8; the loader's error then says why.
std::string read_text_file(const fs::path& path) {
  auto opened = platform::system_platform().open_regular(
      path, platform::OpenOptions{.follow_links = true, .beneath = {}});
  if (!opened || opened->stat.size > kMaxRuleFileBytes) return {};
  std::string text;
  if (!platform::read_full(opened->fd, text, kMaxRuleFileBytes + 1, opened->stat.size) ||
      text.size() > kMaxRuleFileBytes) {
    return {};
  }
  return is_valid_utf8(text) ? text : std::string();
}

std::string os_error_text(int error) {
  return std::system_category().message(error) + " (os error " + std::to_string(error) + ")";
}

// Replaces `path` with exactly `bytes`: a temporary file in the same folder is written, flushed
// to storage and renamed over it, so a failure leaves the old file whole. The temporary name
// does not end in ".toml", so a rule set build never loads it.
Result<Ok> replace_file(const fs::path& path, std::string_view bytes) {
  std::string temp = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return Err(os_error_text(errno));
  int error = 0;
  for (std::size_t done = 0; error == 0 && done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno != EINTR) error = errno;
    if (n > 0) done += static_cast<std::size_t>(n);
  }
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temp.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temp.c_str());
    return Err(os_error_text(error));
  }
  // The rename itself reaches storage with the folder; best effort.
  if (const int dir = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return Ok{};
}

Result<std::string> editor_text(const CommandArgs& args) {
  auto text = args.text("text");
  if (!text.ok()) return text;
  if (text->size() > kCustomRulesMaxBytes) return Err(std::string("rule file too large"));
  return text;
}

}  // namespace

Result<std::string> list_rules(AppState&, const CommandArgs&) {
  const fs::path custom = rules_dir() / kCustomRulesFile;
  std::shared_ptr<const RuleSet> rules;
  nlohmann::ordered_json error = nullptr;
  if (auto loaded = load_rule_set(); loaded.ok()) {
    rules = *loaded;
  } else {
    error = loaded.error();
    if (auto builtin = load_rules({}); builtin.ok()) rules = *builtin;
  }
  std::string out = "{\"rules\":[";
  if (rules) {
    for (std::size_t i = 0; i < rules->rules.size(); ++i) {
      if (i > 0) out += ',';
      out += serialize_rule_info(rule_info(rules->rules[i]));
    }
  }
  out += "],\"version\":" + json_text(kRulesVersion);
  out += ",\"customPath\":" + json_text(custom.string());
  out += ",\"customText\":" + json_text(read_text_file(custom));
  out += ",\"error\":" + json_text(error) + "}";
  return out;
}

Result<std::string> validate_custom_rules(AppState&, const CommandArgs& args) {
  auto text = editor_text(args);
  if (!text.ok()) return Err(text.error());
  return rule_validation_json(validate_rule_text(*text));
}

Result<std::string> save_custom_rules(AppState&, const CommandArgs& args) {
  auto text = editor_text(args);
  if (!text.ok()) return Err(text.error());
  const RuleValidation validation = validate_rule_text(*text);
  if (validation.valid) {
    const fs::path folder = rules_dir();
    if (folder.empty()) return Err(std::string("no private data folder is available"));
    if (auto made = ensure_private_dir(folder); !made.ok()) return Err(made.error());
    if (auto written = replace_file(folder / kCustomRulesFile, *text); !written.ok()) {
      return Err(written.error());
    }
  }
  return rule_validation_json(validation);
}

}  // namespace qvn::app
