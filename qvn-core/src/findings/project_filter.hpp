// The project filter of a scan and of stored findings. Internal to the core library.
#pragma once

#include <string_view>

#include "qvn/model.hpp"

namespace qvn {

// Whether a finding passes the project filter: its lower-cased project contains `filter`, or
// else its lower-cased location path does. `filter` must already be lower-cased with
// lower_case_full. Any thread.
bool matches_project_filter(std::string_view filter, const Finding& finding);

}  // namespace qvn
