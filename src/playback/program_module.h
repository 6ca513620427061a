#pragma once

#include <string>

// The path of one of the program's modules (shared libraries it loads when first needed): beside
// the program's executable in a build, in the program's folder under the library folder once
// installed.
std::string ProgramModulePath(const char* fileName);

// The entry point `symbol` of the module at `path`, loading the module if it is not yet loaded;
// null when either cannot be found, with why in `error`. A module stays loaded for the process:
// the libraries behind them are not made to be unloaded while it runs.
void* ProgramModuleSymbol(const std::string& path, const char* symbol, std::string& error);
