// The process's environment variables (formulas read them; tests set them).
// Any thread, but not while another thread reads the environment.
#pragma once

// False when the variable could not be set.
bool SetProcessEnvironment(const char* name, const char* value);
void ClearProcessEnvironment(const char* name);
