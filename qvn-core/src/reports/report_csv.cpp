/*
 * Writes findings as CSV: a fixed header, then one row per finding, with every field in double
 * quotes and every row ending in CRLF. Rows are built in a ReportSink buffer, and the buffer is
 * spilled after each row. A failed stream stops the walk over the findings. csv_field gives other
 * code the same quoting for a single field.
 */
#include <array>
#include <charconv>
#include <ostream>

#include "qvn/report.hpp"
#include "read/position.hpp"
#include "report_output.hpp"

namespace qvn {

using report_detail::ReportSink;

namespace {

constexpr std::string_view kHeader =
    "severity,risk_score,confidence,rule_id,rule_name,category,masked,agent,origin,exposure,"
    "project,session_id,timestamp,path,line,column,json_path,fingerprint\r\n";

// A spreadsheet reads a cell that starts with one of these as a formula.
bool starts_formula(char c) {
  return c == '+' || c == '-' || c == '=' || c == '@' || c == '\t' || c == '|' || c == '%';
}

// Quotes are doubled, CR and LF become spaces, and ASCII text is copied in runs. For example,
// =1+"x" is written as "'=1+""x""".
void append_field(std::string& out, std::string_view text) {
  out += '"';
  // A leading line break becomes a space first, and a space is harmless.
  if (!text.empty() && starts_formula(text.front())) out += '\'';
  std::size_t run = 0;  // start of the bytes not yet copied
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (static_cast<unsigned char>(c) < 0x80) {
      if (c == '\r' || c == '\n' || c == '"') {
        out.append(text.substr(run, i - run));
        out += c == '"' ? "\"\"" : " ";
        run = i + 1;
      }
      ++i;
      continue;
    }
    // A valid multi-byte unit stays in the pending run; an invalid one flushes the run and is
    // replaced.
    const Utf8Unit u = next_utf8_unit(text, i);
    if (!u.valid) {
      out.append(text.substr(run, i - run));
      report_detail::append_utf8_repaired(out, text.substr(i, u.length));
      run = i + u.length;
    }
    i += u.length;
  }
  out.append(text.substr(run));
  out += '"';
}

// 24 bytes hold the 20 digits of the largest uint64; numbers are quoted too.
void append_number_field(std::string& out, std::uint64_t n) {
  std::array<char, 24> digits;
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), n).ptr;
  out += '"';
  out.append(digits.data(), end);
  out += '"';
}

// Fields must follow kHeader's order, and the last field takes no comma before the CRLF.
void append_row(std::string& out, const Finding& f) {
  const auto text = [&](std::string_view v) {
    append_field(out, v);
    out += ',';
  };
  const auto number = [&](std::uint64_t n) {
    append_number_field(out, n);
    out += ',';
  };
  text(name(f.severity));
  number(f.risk.score);
  number(f.confidence);
  text(f.rule_id);
  text(f.rule_name);
  text(f.category);
  text(f.masked);
  text(name(f.agent));
  text(name(f.origin));
  text(name(f.exposure));
  text(f.project.value_or(""));
  text(f.session_id.value_or(""));
  text(f.timestamp.value_or(""));
  text(f.location.path);
  number(f.location.line);
  number(f.location.column);
  text(f.location.json_path.value_or(""));
  append_field(out, f.fingerprint);
  out += "\r\n";
}

}  // namespace

std::string csv_field(std::string_view text) {
  std::string out;
  append_field(out, text);
  return out;
}

void write_csv_report(std::ostream& out, const std::vector<Finding>& findings) {
  write_csv_report(out, findings_of(findings));
}

// Once a spill reports a failed stream, the visitor returns false, and finish is skipped so the
// rest of the buffer is never written.
void write_csv_report(std::ostream& out, const FindingSource& findings) {
  ReportSink sink(out);
  sink.buffer() += kHeader;
  bool written = true;
  findings([&](const Finding& f) {
    append_row(sink.buffer(), f);
    written = sink.spill();
    return written;
  });
  if (written) sink.finish();
}

}  // namespace qvn
