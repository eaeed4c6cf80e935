// Reading stored findings one after another: the JSON reading's scratch is kept from one text
// to the next, so a long run of them allocates only what the findings themselves hold.
#pragma once

#include <string_view>

#include "base/json_tape.hpp"
#include "qvn/model.hpp"

namespace qvn {

// Not safe to share between threads; one per reading loop.
class FindingTextReader {
 public:
  // As deserialize_finding.
  Result<Finding> read(std::string_view text);

 private:
  json::Tape tape_;
};

}  // namespace qvn
