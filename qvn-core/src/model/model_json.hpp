// JSON values of the finding model's records, for the writers that compose larger documents
// (reports, command replies). Keys in declaration order; absent optional fields left out.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "qvn/model.hpp"
#include "qvn/scan_types.hpp"

namespace qvn {

using ojson = nlohmann::ordered_json;

ojson to_json(const Location& v);
ojson to_json(const Risk& v);
ojson to_json(const Finding& v);
ojson to_json(const ScanIssue& v);
ojson to_json(const ScannedFile& v);
ojson to_json(const CountMap& v);
ojson to_json(const Summary& v);
ojson to_json(const RuleInfo& v);
ojson to_json(const FindingStatus& v);
ojson to_json(const ScanRun& v);
ojson to_json(const ScanReport& v);

// No whitespace at all.
std::string dump_compact(const ojson& v);
// Two spaces per level, ": " after keys, nothing after the closing bracket.
std::string dump_pretty(const ojson& v);

}  // namespace qvn
