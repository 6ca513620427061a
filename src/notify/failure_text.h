#pragma once

#include <string>

// Why something failed, in the user's words: a system error number (errno) in Chinese for the
// usual ones, the system's own text for the others.
std::string SystemErrorText(int errorNumber);
