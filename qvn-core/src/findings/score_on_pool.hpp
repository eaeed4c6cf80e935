// Risk scoring on the threads of a pool that a scan already has. Internal to the core library.
#pragma once

#include <cstdint>
#include <vector>

#include "base/worker_pool.hpp"
#include "qvn/model.hpp"
#include "qvn/risk.hpp"

namespace qvn {

// As score_findings_at, scoring slices of the list on `pool`'s threads. The outcome is the
// same for any number of threads.
void score_findings_at(std::vector<Finding>& findings, const StatusMap& statuses,
                       std::int64_t now_unix_seconds, WorkerPool& pool);

}  // namespace qvn
