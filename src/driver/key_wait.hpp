#pragma once

namespace fontsheet {

// Waits for one key press so that the console stays readable, and only when
// standard input, standard output and standard error are all terminals (so
// the prompt is seen and no pager is reading the same terminal); else returns
// at once. The whole key is taken, escape sequences included, so none of it
// reaches the next program that reads the terminal. A stop (Ctrl-Z) gives the
// shell its terminal settings back and the wait goes on in its own mode when
// continued; a signal that ends the process finds the settings restored by
// the run's cleanup hook (restoreTerminal). On Windows this is the command
// interpreter's "pause". The report is written out first.
void waitForKeyPress();

// Whether waitForKeyPress will wait: on Windows always, elsewhere when
// standard input, standard output and standard error are all terminals.
bool keyWaitWillRun();

// Puts the terminal's settings back as they were before the key wait, if the
// wait has changed them; else does nothing. Async-signal-safe (one tcsetattr
// on settings saved in static storage): the run's handlers of terminating
// signals call it through their cleanup hook.
void restoreTerminal() noexcept;

}  // namespace fontsheet
