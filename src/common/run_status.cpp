/*
 * Keeps one process-wide flag that stays set from the first noted failure until reset.
 */
#include "common/run_status.hpp"

namespace fontsheet {
namespace {

bool outputFailed = false;

}  // namespace

void noteOutputFailure() { outputFailed = true; }
bool anyOutputFailed() { return outputFailed; }
void resetRunStatus() { outputFailed = false; }

}  // namespace fontsheet
