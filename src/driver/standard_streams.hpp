#pragma once

namespace fontsheet {

// Makes standard output and standard error write every byte as it stands, so
// a line ends in "\n" alone on every platform. Windows' C runtime opens both in
// text mode, where each "\n" would become "\r\n"; this switches them to binary
// mode. Elsewhere it does nothing. Call it before anything is written.
void writeStandardStreamsUntranslated();

// Call first in a run. A standard stream the caller left closed is opened on
// the null device, so that no file the run opens later takes its descriptor
// (a font or image receiving the report). A closed standard output counts the
// report as undelivered ("Bad file descriptor").
void prepareStandardStreams();
// Whether prepareStandardStreams found standard output closed: what goes to it
// now lands on the null device.
bool standardOutputWasClosed();
// Whether standard input was closed when the run began (a font given as "-"
// then cannot be read).
bool standardInputWasClosed();

// Call last in a run: writes out the rest of the report. When any report byte
// was lost, prints "cannot write the report to standard output: REASON" and
// notes an output failure (status 1). Answers whether the report was delivered.
bool finishReport();

}  // namespace fontsheet
