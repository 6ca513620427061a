#pragma once

#include <string>

// The path of one of the program's modules (shared libraries it loads when first needed): beside
// the program's executable in a build, in the program's folder under the library folder once
// installed.
std::string ProgramModulePath(const char* fileName);
