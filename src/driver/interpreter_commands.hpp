#pragma once

#include <string_view>

namespace fontsheet {

// Hands one command text to the platform's command interpreter, waits for it
// and ignores the outcome. On Windows the text goes to the interpreter as it
// stands; elsewhere the two texts the program uses get their meaning here:
//   "start out.dds"  opens the image with the desktop's opener when a
//                    graphical session is present, else does nothing;
//   "pause"          waits for one key when standard input is a terminal,
//                    else returns at once.
void runInterpreterCommand(std::string_view commandText);

}  // namespace fontsheet
