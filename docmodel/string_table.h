// The string table of the module texts (display names and group names of
// module types). Any thread.
#pragma once

#include "platform/cstring.h"

#include <cstdint>

// The text of a string id, at most 99 characters; the empty text when the
// table has no entry of that number.
CString LoadResourceString(int32_t id);
