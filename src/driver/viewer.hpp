#pragma once

#include <filesystem>

namespace fontsheet {

struct ImageToView {
    std::filesystem::path path;
    bool png = false;  // else a DDS image
    bool namedByUser = false;  // -o; else the run's own "out.dds"
    bool keyWaitFollows = false;  // the run waits for a key next: say why nothing is shown
};

// Opens an image this run wrote in the desktop's viewer and returns without
// waiting for the viewer. Linux and BSD: only in a graphical session (DISPLAY
// or WAYLAND_DISPLAY set; without one, one line says so when a key wait
// follows, which would otherwise seem to wait for nothing), and only when the desktop has an application for
// the image's type, else one line on standard error says so; the opener
// (xdg-open) runs detached, in a session of its own with its standard streams
// on the null device, so nothing it prints reaches the terminal and nothing it
// starts is waited for. macOS: open(1), detached the same way. Windows: the
// run's own "out.dds" through the command interpreter's "start out.dds", a
// name the user gave through the system's own open operation, so that name
// never reaches a command line.
void openInViewer(const ImageToView& image);

}  // namespace fontsheet
