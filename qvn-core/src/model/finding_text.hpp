// Stored findings read and written one after another: the reading's scratch is kept from one
// text to the next, and a text is written into a buffer the caller reuses, so a long run of
// them allocates only what the findings themselves hold.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "base/json_tape.hpp"
#include "base/worker_pool.hpp"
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

// Appends the texts of `findings` joined by commas, as write_finding writes them, into room made
// for exactly them and `room_after` bytes more. The findings are cut into slices written side
// by side on `pool`'s threads: first to learn each slice's length, then into its own place, so
// that the fresh memory of a long text is touched by all the threads and only once.
void write_findings(std::string& out, std::span<const Finding> findings, std::size_t room_after,
                    WorkerPool& pool);

}  // namespace qvn
