#pragma once

namespace fontsheet {

// The whole run of the program: argument check, report, "out.dds", the two
// interpreter commands. Returns the exit status.
int runFontsheet(int argc, char* argv[]);

}  // namespace fontsheet
