/*
 * A finding matches when its lower-cased project, or failing that its lower-cased path, contains
 * the already lower-cased filter.
 */
#include "findings/project_filter.hpp"

#include <string>

#include "base/unicode.hpp"

namespace qvn {

bool matches_project_filter(std::string_view filter, const Finding& finding) {
  if (finding.project && unicode::lower_case_full(*finding.project).find(filter) != std::string::npos) {
    return true;
  }
  return unicode::lower_case_full(finding.location.path).find(filter) != std::string::npos;
}

}  // namespace qvn
