#include "rules/regex.hpp"

#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <utility>

namespace qvn {
namespace {

// RE2 splits max_mem between the compiled program and the lazy DFA caches of its searches.
// 12 MiB is our stand-in for a 2 MiB program limit (a program of about 400,000 instructions
// compiles; a larger one fails with kRegexTooLargeMessage) and a first-match DFA cache of about
// 4 MiB (half of two thirds of max_mem, less half the program).
constexpr std::int64_t kEngineMaxMem = 6 * static_cast<std::int64_t>(kRegexProgramLimit);
static_assert(kEngineMaxMem * 2 / 3 / 2 == static_cast<std::int64_t>(kRegexDfaCacheLimit));
// The most memory one screen's program and cache of states may take, and one thread's copy of
// a screen (each of up to a few dozen threads keeps its own).
constexpr std::int64_t kScreenMaxMem = 64 * 1024 * 1024;
constexpr std::int64_t kScreenCopyMaxMem = 16 * 1024 * 1024;
// Forward programs above this many instructions get their reverse program built at once, so
// that one whose reverse program would not fit its (smaller) budget is refused when it is
// compiled, never silently unsearchable later.
constexpr int kReverseCheckInstructions = 100000;

// The engine's options for our expressions: UTF-8 text, no logging, the given memory budget.
re2::RE2::Options engine_options(std::int64_t max_mem) {
  re2::RE2::Options options;
  options.set_encoding(re2::RE2::Options::EncodingUTF8);
  options.set_log_errors(false);
  options.set_max_mem(max_mem);
  return options;
}

std::string engine_error_text(const re2::RE2& re) {
  switch (re.error_code()) {
    case re2::RE2::ErrorPatternTooLarge:
      return std::string(kRegexTooLargeMessage);
    case re2::RE2::ErrorRepeatSize:
      return "repetition counts above 1000 are not supported (nested counts multiply)";
    case re2::RE2::ErrorRepeatOp:
      return "invalid repetition operator";
    case re2::RE2::ErrorRepeatArgument:
      return "repetition operator missing expression";
    case re2::RE2::ErrorBadEscape:
      return "invalid escape sequence";
    case re2::RE2::ErrorBadCharClass:
      return "invalid character class";
    case re2::RE2::ErrorBadCharRange:
      return "invalid character class range";
    case re2::RE2::ErrorMissingBracket:
      return "unclosed character class";
    case re2::RE2::ErrorMissingParen:
      return "unbalanced parenthesis";
    case re2::RE2::ErrorTrailingBackslash:
      return "incomplete escape sequence";
    case re2::RE2::ErrorBadPerlOp:
      return "invalid group syntax";
    case re2::RE2::ErrorBadUTF8:
      return "invalid UTF-8";
    case re2::RE2::ErrorBadNamedCapture:
      return "invalid capture group name";
    default:
      return "the expression cannot be compiled";
  }
}

}  // namespace

std::size_t utf8_char_length(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return 1;
  std::size_t i = pos;
  UChar32 c = 0;
  U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), i, text.size(), c);
  return i - pos;
}

namespace {

// Why a compiled full-form program cannot serve, or none when it can.
std::optional<std::string> program_error(re2::RE2& re) {
  if (!re.ok()) return engine_error_text(re);
  // The reverse program (used to find where a match starts) has half the forward budget and
  // about the forward program's size. Where it might not fit, build it now so that an
  // expression that could not be searched is refused here; otherwise it is built on first use.
  if (re.ProgramSize() > kReverseCheckInstructions && re.ReverseProgramSize() < 0) {
    return std::string(kRegexTooLargeMessage);
  }
  return std::nullopt;
}

}  // namespace

CompiledRegex::CompiledRegex(std::string pattern, std::string full_text,
                             std::unique_ptr<re2::RE2> full, std::unique_ptr<re2::RE2> ascii,
                             std::size_t groups, std::optional<std::vector<WideClass>> wide_classes)
    : pattern_(std::move(pattern)),
      ascii_re_(std::move(ascii)),
      groups_(groups),
      wide_classes_(std::move(wide_classes)),
      full_text_(std::move(full_text)),
      full_text_ready_(full != nullptr),
      full_re_(std::move(full)),
      full_(full_re_.get()) {
  // Without an ASCII program of its own, the full program (then built) serves ASCII texts.
  const re2::RE2* ascii_form = ascii_re_ ? ascii_re_.get() : full_re_.get();
  if (ascii_form == nullptr) return;
  ascii_starts_ = MatchStarts::of(match_prefix(ascii_form->pattern()));
  if (ascii_starts_) return;
  if (auto lean = lean_form(ascii_form->pattern())) {
    auto re = std::make_unique<re2::RE2>(lean->text, engine_options(kEngineMaxMem));
    // Kept where its program is much smaller (its states then fit the processor's caches).
    if (re->ok() && re->NumberOfCapturingGroups() == ascii_form->NumberOfCapturingGroups() &&
        re->ProgramSize() * 2 < ascii_form->ProgramSize()) {
      ascii_lean_re_ = std::move(re);
      ascii_lean_cuts_ = std::move(lean->cuts);
    }
  }
}

namespace {

// A compiled expression of the full form's translation and, where it differs (`ascii` neither
// null nor the same text), of the ASCII form's.
Result<std::shared_ptr<const CompiledRegex>, std::string> compile_translated(
    std::string_view pattern, std::string full_text, const std::string* ascii_text,
    std::optional<std::vector<WideClass>> wide_classes) {
  try {
    auto re = std::make_unique<re2::RE2>(full_text, engine_options(kEngineMaxMem));
    if (auto error = program_error(*re)) return Err(std::move(*error));
    // Most texts are plain ASCII, where a class such as \w needs one byte range instead of a
    // tree of UTF-8 sequences. Kept only where it differs and compiles; else the full program
    // serves ASCII texts too.
    std::unique_ptr<re2::RE2> ascii;
    if (ascii_text != nullptr && *ascii_text != full_text) {
      ascii = std::make_unique<re2::RE2>(*ascii_text, engine_options(kEngineMaxMem));
      if (!ascii->ok() || ascii->NumberOfCapturingGroups() != re->NumberOfCapturingGroups()) {
        ascii.reset();
      }
    }
    const auto groups = static_cast<std::size_t>(std::max(0, re->NumberOfCapturingGroups()));
    return std::shared_ptr<const CompiledRegex>(
        std::make_shared<CompiledRegex>(std::string(pattern), std::move(full_text), std::move(re),
                                        std::move(ascii), groups, std::move(wide_classes)));
  } catch (const std::bad_alloc&) {
    return Err(std::string(kRegexTooLargeMessage));
  } catch (const std::exception&) {
    return Err(std::string("the expression cannot be compiled"));
  }
}

}  // namespace

Result<std::shared_ptr<const CompiledRegex>, std::string> CompiledRegex::compile(
    std::string_view pattern, FullProgram full) {
  if (full == FullProgram::on_first_use) {
    // The ASCII form's translation alone tells whether the full form differs: if not, it is
    // the full form's text; if so, the full form is translated and compiled on first use. Where
    // the ASCII form fails, everything is done as for FullProgram::at_once below.
    try {
      bool narrowed = false;
      std::vector<WideClass> wide;
      auto narrow = translate_pattern(pattern, PatternForm::ascii, &narrowed, &wide);
      if (narrow && !narrowed)
        return compile_translated(pattern, std::move(narrow).value(), nullptr, std::move(wide));
      if (narrow) {
        auto ascii = std::make_unique<re2::RE2>(narrow.value(), engine_options(kEngineMaxMem));
        if (ascii->ok()) {
          const auto groups =
              static_cast<std::size_t>(std::max(0, ascii->NumberOfCapturingGroups()));
          return std::shared_ptr<const CompiledRegex>(
              std::make_shared<CompiledRegex>(std::string(pattern), std::string(), nullptr,
                                              std::move(ascii), groups, std::move(wide)));
        }
      }
    } catch (const std::exception&) {
      // Tried again below, where a failure is reported.
    }
  }
  auto translated = translate_pattern(pattern);
  if (!translated) return Err(std::move(translated).error());
  std::vector<WideClass> wide;
  const auto narrow = translate_pattern(pattern, PatternForm::ascii, nullptr, &wide);
  return compile_translated(pattern, std::move(translated).value(),
                            narrow ? &narrow.value() : nullptr,
                            narrow ? std::optional(std::move(wide)) : std::nullopt);
}

const std::string& CompiledRegex::translated(PatternForm form) const {
  if (form == PatternForm::ascii && ascii_re_) return ascii_re_->pattern();
  if (full_text_ready_.load(std::memory_order_acquire)) return full_text_;
  std::lock_guard lock(build_mu_);
  translate_full();
  return full_text_;
}

void CompiledRegex::translate_full() const {
  if (full_text_ready_.load(std::memory_order_relaxed)) return;
  // Only a pattern left for first use gets here, whose ASCII form exists; should the full
  // translation fail all the same, the ASCII form stands in (see FullProgram).
  auto text = translate_pattern(pattern_);
  full_text_ = text ? std::move(text).value() : ascii_re_->pattern();
  full_text_ready_.store(true, std::memory_order_release);
}

const re2::RE2& CompiledRegex::engine() const {
  if (const re2::RE2* re = full_.load(std::memory_order_acquire)) return *re;
  std::lock_guard lock(build_mu_);
  if (const re2::RE2* re = full_.load(std::memory_order_relaxed)) return *re;
  const re2::RE2* use = ascii_re_.get();
  try {
    translate_full();
    auto re = std::make_unique<re2::RE2>(full_text_, engine_options(kEngineMaxMem));
    if (!program_error(*re) && re->NumberOfCapturingGroups() == static_cast<int>(groups_)) {
      full_re_ = std::move(re);
      use = full_re_.get();
    }
  } catch (const std::exception&) {
    // Memory ran short: the ASCII form stands in (see FullProgram).
  }
  full_.store(use, std::memory_order_release);
  return *use;
}

std::optional<bool> CompiledRegex::find_ascii_aided(const re2::StringPiece& input, std::size_t from,
                                                    re2::StringPiece* sub, int n) const {
  const re2::RE2& re = ascii_engine();
  const std::size_t size = input.size();
  if (ascii_starts_) {
    // Every match starts where the prefix occurs: the leftmost is the first such place where
    // a match starts.
    const std::string_view text(input.data(), size);
    for (std::size_t at = ascii_starts_->next(text, from); at < size;
         at = ascii_starts_->next(text, at + 1)) {
      if (re.Match(input, at, size, re2::RE2::ANCHOR_START, sub, n)) return true;
    }
    return false;
  }
  if (ascii_lean_re_) {
    if (!ascii_lean_re_->Match(input, from, size, re2::RE2::UNANCHORED, sub, n)) return false;
    for (const auto& [group, most] : ascii_lean_cuts_) {
      if (group < static_cast<std::size_t>(n) && sub[group].size() > most) {
        sub[group] = re2::StringPiece(sub[group].data(), most);
      }
    }
    return true;
  }
  return std::nullopt;
}

bool CompiledRegex::find_at(std::string_view text, std::size_t from, std::vector<GroupSpan>& groups,
                            bool ascii_text) const {
  if (from > text.size()) return false;
  static constexpr char kEmpty[] = "";
  const char* base = text.data() != nullptr ? text.data() : kEmpty;
  const re2::StringPiece input(base, text.size());
  const std::size_t n = groups_ + 1;
  std::array<re2::StringPiece, 16> small;
  std::vector<re2::StringPiece> large;
  re2::StringPiece* sub = small.data();
  if (n > small.size()) {
    large.resize(n);
    sub = large.data();
  }
  bool found = false;
  if (const auto aided =
          ascii_text ? find_ascii_aided(input, from, sub, static_cast<int>(n)) : std::nullopt) {
    found = *aided;
  } else {
    const re2::RE2& re = ascii_text ? ascii_engine() : engine();
    found = re.Match(input, from, text.size(), re2::RE2::UNANCHORED, sub, static_cast<int>(n));
  }
  if (!found) return false;
  groups.assign(n, GroupSpan{});
  for (std::size_t i = 0; i < n; ++i) {
    if (sub[i].data() == nullptr) continue;
    const auto start = static_cast<std::size_t>(sub[i].data() - base);
    groups[i] = GroupSpan{start, start + sub[i].size(), true};
  }
  return true;
}

namespace {

// The set of the given members' translated texts, compiled; null when the engine cannot
// build it.
std::unique_ptr<re2::RE2::Set> compile_screen(const std::vector<std::string>& patterns,
                                              std::int64_t max_mem = 0) {
  try {
    // Each member's share of memory, up to a cap: a screen over many members keeps one cache of
    // states for all of them, which a long scan would otherwise let grow far beyond need.
    const auto members_budget =
        kEngineMaxMem * static_cast<std::int64_t>(std::max<std::size_t>(patterns.size(), 1));
    const std::int64_t budget = std::min(members_budget, max_mem > 0 ? max_mem : kScreenMaxMem);
    auto set = std::make_unique<re2::RE2::Set>(engine_options(budget), re2::RE2::UNANCHORED);
    for (std::size_t i = 0; i < patterns.size(); ++i) {
      if (set->Add(patterns[i], nullptr) != static_cast<int>(i)) return nullptr;
    }
    if (!set->Compile()) return nullptr;
    return set;
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace

RegexScreen::RegexScreen(std::unique_ptr<re2::RE2::Set> set, std::vector<std::string> patterns)
    : size_(patterns.size()), patterns_(std::move(patterns)), set_(std::move(set)), built_(true) {}

RegexScreen::RegexScreen(std::vector<std::string> patterns, std::int64_t max_mem)
    : size_(patterns.size()), patterns_(std::move(patterns)), max_mem_(max_mem) {}

std::unique_ptr<RegexScreen> RegexScreen::copy() const {
  return std::make_unique<RegexScreen>(patterns_, kScreenCopyMaxMem);
}

std::shared_ptr<const RegexScreen> RegexScreen::build(
    const std::vector<const CompiledRegex*>& members, PatternForm form) {
  try {
    std::vector<std::string> patterns;
    patterns.reserve(members.size());
    for (const CompiledRegex* m : members) patterns.push_back(m->translated(form));
    if (form == PatternForm::full) return std::make_shared<RegexScreen>(std::move(patterns));
    auto set = compile_screen(patterns);
    if (!set) return nullptr;
    return std::make_shared<RegexScreen>(std::move(set), std::move(patterns));
  } catch (const std::exception&) {
    return nullptr;
  }
}

const re2::RE2::Set* RegexScreen::set() const {
  if (built_.load(std::memory_order_acquire)) return set_.get();
  std::lock_guard lock(build_mu_);
  if (!built_.load(std::memory_order_relaxed)) {
    set_ = compile_screen(patterns_, max_mem_);
    built_.store(true, std::memory_order_release);
  }
  return set_.get();
}

void RegexScreen::screen_ids(std::string_view text, std::vector<std::uint32_t>& ids) const {
  ids.clear();
  const auto all = [&] {
    for (std::size_t i = 0; i < size_; ++i) ids.push_back(static_cast<std::uint32_t>(i));
  };
  const re2::RE2::Set* set = this->set();
  if (set == nullptr) return all();
  static constexpr char kEmpty[] = "";
  const re2::StringPiece input(text.data() != nullptr ? text.data() : kEmpty, text.size());
  std::vector<int> matched;
  re2::RE2::Set::ErrorInfo error{re2::RE2::Set::kNoError};
  if (!set->Match(input, &matched, &error) && error.kind != re2::RE2::Set::kNoError) {
    return all();
  }
  for (const int i : matched) {
    if (i >= 0 && static_cast<std::size_t>(i) < size_) ids.push_back(static_cast<std::uint32_t>(i));
  }
  std::sort(ids.begin(), ids.end());
}

void RegexScreen::screen_ids_in(std::string_view text, const std::vector<TextWindow>& windows,
                                std::vector<std::uint32_t>& ids, std::string& joined) const {
  ids.clear();
  if (windows.empty()) return;
  if (windows.size() == 1) {
    return screen_ids(text.substr(windows[0].begin, windows[0].end - windows[0].begin), ids);
  }
  joined.clear();
  for (const TextWindow& w : windows) joined.append(text.substr(w.begin, w.end - w.begin));
  screen_ids(joined, ids);
}

void RegexScreen::screen(std::string_view text, std::vector<bool>& hits) const {
  std::vector<std::uint32_t> ids;
  screen_ids(text, ids);
  hits.assign(size_, false);
  for (const std::uint32_t i : ids) hits[i] = true;
}

}  // namespace qvn
