#pragma once
// Whether the run failed to do something it was asked to: an output that
// could not be written, a report that could not be delivered. Such failures
// end the run with status 1; what the font held never does.

namespace fontsheet {

void noteOutputFailure();
bool anyOutputFailed();
void resetRunStatus();

}  // namespace fontsheet
