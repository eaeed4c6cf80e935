/*
 * Holds the shared pieces the report writers use, plus format parsing and dispatch. ReportSink
 * collects a writer's text in a string and writes it to the stream in large pieces.
 * append_utf8_repaired copies text so that each invalid UTF-8 unit becomes one replacement
 * sequence. PrettyJson builds indented JSON with a stack of open containers. write_report picks
 * the writer for the format, flushes the stream and turns a failed stream into an error.
 */
#include "qvn/report.hpp"

#include <array>
#include <ostream>

#include "base/unicode.hpp"
#include "read/position.hpp"
#include "report_output.hpp"

namespace qvn {
namespace report_detail {

namespace {
// A writer's output goes to the stream in pieces of about this size.
constexpr std::size_t kSpillBytes = 64 * 1024;
// Appended once in place of each invalid unit's bytes.
constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";
}  // namespace

// Spill writes only after the buffer reaches kSpillBytes, so the buffer can grow past that size;
// the reserve leaves room for that.
ReportSink::ReportSink(std::ostream& out) : out_(out) { buf_.reserve(kSpillBytes * 2); }

// Below the threshold nothing is written and only the stream state is returned; a false result
// tells the writer to stop.
bool ReportSink::spill() {
  if (buf_.size() >= kSpillBytes) write_out();
  return static_cast<bool>(out_);
}

void ReportSink::finish() { write_out(); }

// The buffer is cleared even when the stream has failed, so that text is dropped rather than kept
// for a retry.
void ReportSink::write_out() {
  if (out_ && !buf_.empty()) out_.write(buf_.data(), static_cast<std::streamsize>(buf_.size()));
  buf_.clear();
}

void append_utf8_repaired(std::string& out, std::string_view text) {
  if (is_valid_utf8(text)) {
    out.append(text);
    return;
  }
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Unit u = next_utf8_unit(text, i);
    if (u.valid) {
      out.append(text.substr(i, u.length));
    } else {
      out.append(kReplacementUtf8);
    }
    i += u.length;
  }
}

// A level starts empty, so closing it at once gives "{}" or "[]" on one line.
void PrettyJson::open(char opening, char closing) {
  out_ += opening;
  levels_.push_back({closing, true});
}

// The level is popped before indenting, so a non-empty container's closing bracket lines up with
// the depth outside it.
void PrettyJson::close() {
  const Level level = levels_.back();
  levels_.pop_back();
  if (!level.empty) {
    out_ += '\n';
    indent(levels_.size());
  }
  out_ += level.closing;
}

// The first member gets only a line break and later members get a comma before it; the indent is
// the count of open levels, so one open object gives 2 spaces.
void PrettyJson::start_member() {
  Level& level = levels_.back();
  out_ += level.empty ? "\n" : ",\n";
  level.empty = false;
  indent(levels_.size());
}

void PrettyJson::key(std::string_view key) {
  start_member();
  out_ += '"';
  out_ += key;
  out_ += "\": ";
}

void PrettyJson::element() { start_member(); }

// Each line after the first in an already-indented dump is shifted by the current depth, so the
// nested lines stay aligned under the member that holds them.
void PrettyJson::value(std::string_view dumped) {
  const std::size_t depth = levels_.size();
  std::size_t from = 0;
  for (std::size_t nl = dumped.find('\n'); nl != std::string_view::npos;
       nl = dumped.find('\n', from)) {
    out_.append(dumped.substr(from, nl + 1 - from));
    indent(depth);
    from = nl + 1;
  }
  out_.append(dumped.substr(from));
}

// Lays out compact JSON the same way, starting from the current depth. Strings are skipped whole,
// and a backslash skips the next byte so an escaped quote does not end the string. For example,
// {"a":[1,2]} at depth 0 becomes {, "a": [, 1,, 2, ] and } on six lines indented 0, 2, 4, 4, 2 and
// 0.
void PrettyJson::compact_value(std::string_view compact) {
  std::size_t depth = levels_.size();
  std::size_t run = 0;  // start of the bytes not yet copied
  const auto copy_to = [&](std::size_t i) { out_.append(compact.substr(run, i - run)); };
  for (std::size_t i = 0; i < compact.size(); ++i) {
    const char c = compact[i];
    if (c == '"') {
      // Past the string: its escapes are backslash pairs.
      for (++i; i < compact.size() && compact[i] != '"'; ++i) {
        if (compact[i] == '\\') ++i;
      }
      continue;
    }
    if (c == '{' || c == '[') {
      const char closing = c == '{' ? '}' : ']';
      if (i + 1 < compact.size() && compact[i + 1] == closing) {
        ++i;  // an empty one stays on its line
        continue;
      }
      copy_to(i + 1);
      out_ += '\n';
      indent(++depth);
      run = i + 1;
    } else if (c == '}' || c == ']') {
      copy_to(i);
      out_ += '\n';
      indent(--depth);
      run = i;
    } else if (c == ',') {
      copy_to(i + 1);
      out_ += '\n';
      indent(depth);
      run = i + 1;
    } else if (c == ':') {
      copy_to(i + 1);
      out_ += ' ';
      run = i + 1;
    }
  }
  copy_to(compact.size());
}

void PrettyJson::indent(std::size_t depth) { out_.append(2 * depth, ' '); }

// The enumerator's value is used as the index, so the labels must stay in Origin's order.
std::string_view origin_label(Origin origin) {
  constexpr std::array<std::string_view, 7> labels = {
      "user message",      "assistant output", "tool call",     "tool output",
      "system / metadata", "file snapshot",    "unknown origin"};
  return labels[static_cast<std::size_t>(origin)];
}

}  // namespace report_detail

// Matching ignores ASCII case, and "htm" is accepted as html.
std::optional<ReportFormat> parse_report_format(std::string_view name) {
  const std::string lower = unicode::ascii_lower(name);
  if (lower == "json") return ReportFormat::json;
  if (lower == "sarif") return ReportFormat::sarif;
  if (lower == "csv") return ReportFormat::csv;
  if (lower == "html" || lower == "htm") return ReportFormat::html;
  return std::nullopt;
}

// The vector is captured by reference, so it must outlive the returned source; a visitor that
// returns false ends the walk.
FindingSource findings_of(const std::vector<Finding>& findings) {
  return [&findings](const FindingVisitor& visit) {
    for (const Finding& f : findings) {
      if (!visit(f)) return;
    }
  };
}

Result<Ok> write_report(std::ostream& out, const ScanReport& report, ReportFormat format) {
  return write_report(out, report, findings_of(report.findings), format);
}

Result<Ok> write_report(std::ostream& out, const ScanReport& report, const FindingSource& findings,
                        ReportFormat format) {
  switch (format) {
    case ReportFormat::json:
      write_json_report(out, report, findings);
      break;
    case ReportFormat::sarif:
      write_sarif_report(out, report, findings);
      break;
    case ReportFormat::csv:
      write_csv_report(out, findings);
      break;
    case ReportFormat::html:
      write_html_report(out, report, findings);
      break;
  }
  // The writers report no errors, so a failure shows only in the stream's state after this flush.
  out.flush();
  if (!out) return Err(std::string("could not write the report"));
  return Ok{};
}

}  // namespace qvn
