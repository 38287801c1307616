#include "driver/standard_streams.hpp"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#endif

namespace fontsheet {

void writeStandardStreamsUntranslated() {
#if defined(_WIN32)
    // The results are ignored: a stream that cannot be switched (none
    // attached) writes nothing either way.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
}

}  // namespace fontsheet
