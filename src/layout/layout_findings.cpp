/*
 * Counts and words a check's findings, including those dropped beyond the kept limit.
 */
#include "layout/layout_findings.hpp"

#include "common/diagnostics.hpp"

namespace fontsheet {

std::string findingPlace(const Finding& finding) {
    if (finding.blockTag.empty()) return {};
    return finding.blockTag + " block at " + offsetText(finding.blockOffset);
}

std::uint64_t LayoutFindings::warningCount() const {
    std::uint64_t count = omittedWarnings;
    for (const Finding& finding : findings) count += finding.severity == FindingSeverity::warning;
    return count;
}

// Omitted warnings are added and taken away again inside warningCount(): 5 kept with 3 warnings, 2
// warnings and 1 note omitted, give 5 + 2 + 1 - 5 = 3.
std::uint64_t LayoutFindings::noteCount() const {
    return findings.size() + omittedWarnings + omittedNotes - warningCount();
}

const char* severityName(FindingSeverity severity) { return severity == FindingSeverity::warning ? "warning" : "note"; }

}  // namespace fontsheet
