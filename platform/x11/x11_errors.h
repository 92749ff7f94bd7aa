// X errors of the connections this layer opens are recorded per connection
// instead of ending the process (Xlib's default handler exits). Errors of
// other connections in the process (a host's own) go on to the handler
// that was installed before.
//
// Any thread; each connection is used by one thread.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>

void WatchX11Errors(Display* display);
void UnwatchX11Errors(Display* display);
// Errors recorded on the connection so far.
uint32_t X11ErrorCount(Display* display);
// The error code (BadWindow, BadMatch, ...) of the last one; 0 when none.
int X11LastErrorCode(Display* display);
