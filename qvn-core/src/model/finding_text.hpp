// Stored findings read and written one after another: the reading's scratch is kept from one
// text to the next, and a text is written into a buffer the caller reuses, so a long run of
// them allocates only what the findings themselves hold.
#pragma once

#include <string>
#include <string_view>

#include "base/json_tape.hpp"
#include "qvn/model.hpp"

namespace qvn {

// Not safe to share between threads; one per reading loop.
class FindingTextReader {
 public:
  // As deserialize_finding.
  Result<Finding> read(std::string_view text);
  // The same into `out`, which must be default-constructed (a list's new last element, so
  // that a long list is not built through temporaries); on failure its fields are unspecified.
  Result<Ok> read(std::string_view text, Finding& out);

 private:
  json::Tape tape_;
};

// Appends serialize_finding's text of `f` to `out`.
void write_finding(std::string& out, const Finding& f);

}  // namespace qvn
