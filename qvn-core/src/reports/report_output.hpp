// What the report writers share: the buffered sink they stream through, the streaming writer
// of pretty JSON, the UTF-8 repair of stored texts and the vocabulary of the formats.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "qvn/model.hpp"

namespace qvn::report_detail {

// Collects a writer's output and hands it to the stream in large writes, so that memory stays
// bounded whatever the report's size. The writer appends to buffer() and calls spill() after
// each record; finish() writes what is left. Nothing reaches the stream after it has failed.
class ReportSink {
 public:
  explicit ReportSink(std::ostream& out);
  ReportSink(const ReportSink&) = delete;
  ReportSink& operator=(const ReportSink&) = delete;

  std::string& buffer() { return buf_; }
  // Writes the buffer out once it holds a piece worth writing. False once the stream failed:
  // the writer then stops.
  bool spill();
  void finish();

 private:
  void write_out();

  std::ostream& out_;
  std::string buf_;
};

// Appends `text` with every ill-formed UTF-8 unit replaced by U+FFFD.
void append_utf8_repaired(std::string& out, std::string_view text);

// Streams one JSON document in the pretty layout of the library's own dump (two spaces per
// level, ": " after keys, "[]" and "{}" for empty containers, no line feed at the end), while
// the values inside it come as whole texts dumped at level 0 (see value()).
class PrettyJson {
 public:
  explicit PrettyJson(std::string& out) : out_(out) {}

  // Opens an object or an array: as the document, or as the value that key() or element()
  // has just started.
  void open_object() { open('{', '}'); }
  void open_array() { open('[', ']'); }
  // Closes the innermost open container.
  void close();
  // Starts a member of the open object. `key` is written as it is: plain ASCII, no escapes.
  void key(std::string_view key);
  // Starts the next element of the open array.
  void element();
  // Writes a value dumped on its own with two-space indentation, re-indented to this depth.
  // Line feeds occur in such a text only between tokens (never inside a string).
  void value(std::string_view dumped);
  // The same for a value dumped without any white space (the compact form): laid out here as
  // the library's own indented dump lays it out, so that no tree of the value is built.
  void compact_value(std::string_view compact);

 private:
  struct Level {
    char closing;
    bool empty;
  };
  void open(char opening, char closing);
  void start_member();
  void indent(std::size_t depth);

  std::string& out_;
  std::vector<Level> levels_;
};

// The readable name of an origin, as the SARIF message and the HTML page show it.
std::string_view origin_label(Origin origin);

}  // namespace qvn::report_detail
