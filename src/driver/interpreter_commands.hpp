#pragma once

#include <string_view>

namespace fontsheet {

// Hands one command text to the platform's command interpreter, waits for it
// and ignores the outcome. The report is written out first. On Windows the
// text goes to the interpreter as it stands; elsewhere the two texts the
// program uses get their meaning here:
//   "start out.dds"  opens the image with the desktop's opener when a
//                    graphical session is present, else does nothing;
//   "pause"          waits for one key when standard input, standard output
//                    and standard error are all terminals (so the prompt is
//                    seen and no pager is reading the same terminal), else
//                    returns at once. The whole key is taken, escape sequences
//                    included, so none of it reaches the next program that
//                    reads the terminal, and the terminal's settings are put
//                    back on every way out: a signal that ends the process, or
//                    a stop (the wait goes on in the same mode when continued).
void runInterpreterCommand(std::string_view commandText);

// Puts the terminal's settings back as they were before the key wait, if the
// wait has changed them; else does nothing. Async-signal-safe (one tcsetattr
// on settings saved in static storage), for handlers of terminating signals.
void restoreTerminal() noexcept;

}  // namespace fontsheet
