#pragma once

namespace fontsheet {

// Makes standard output and standard error write every byte as it stands, so
// a line ends in "\n" alone on every platform. Windows' C runtime opens both in
// text mode, where each "\n" would become "\r\n"; this switches them to binary
// mode. Elsewhere it does nothing. Call it before anything is written.
void writeStandardStreamsUntranslated();

}  // namespace fontsheet
