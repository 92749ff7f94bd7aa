// Debian's sox as an independent reader and writer of WAV files (installed
// by tools/setup.sh): tests that need it skip without it.
#pragma once

#include <string>
#include <vector>

namespace sox {

bool Available();
// Runs a shell command; the exit status, with what it wrote to standard
// error in *errors.
int Run(const std::string& command, std::string* errors = nullptr);
// Quotes a path for the shell.
std::string Quote(const std::string& path);
// sox's own conversion of a sound file to interleaved 32-bit floats (no
// dither); empty when sox refuses the file.
std::vector<float> ToFloat(const std::string& path);

}  // namespace sox
