/*
 * Sets, overwriting any earlier value, and removes process environment variables.
 */
#include "platform/environment.h"

#include <cstdlib>

bool SetProcessEnvironment(const char* name, const char* value) {
#if defined(_WIN32)
    return _putenv_s(name, value) == 0;
#else
    return setenv(name, value, 1) == 0;
#endif
}

void ClearProcessEnvironment(const char* name) {
#if defined(_WIN32)
    // _putenv_s removes a variable when given an empty value.
    _putenv_s(name, "");
#else
    unsetenv(name);
#endif
}
