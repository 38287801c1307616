/*
 * Puts findings into words and counts; the counts include findings omitted from the list, so they
 * can exceed its length.
 */
#include "export/layout_findings.hpp"

#include <cstdio>

namespace fontsheet {

std::string findingPlace(const Finding& finding) {
    if (finding.blockTag.empty()) return {};
    char offset[24];
    std::snprintf(offset, sizeof offset, "0x%llx", static_cast<unsigned long long>(finding.blockOffset));
    return finding.blockTag + " block at " + offset;
}

std::uint64_t LayoutFindings::warningCount() const {
    std::uint64_t count = omittedWarnings;
    for (const Finding& finding : findings) count += finding.severity == FindingSeverity::warning;
    return count;
}

// Five kept findings, two of them warnings, with three omitted warnings and one omitted note give
// 9 - 5 = 4 notes.
std::uint64_t LayoutFindings::noteCount() const {
    return findings.size() + omittedWarnings + omittedNotes - warningCount();
}

const char* severityName(FindingSeverity severity) { return severity == FindingSeverity::warning ? "warning" : "note"; }

}  // namespace fontsheet
