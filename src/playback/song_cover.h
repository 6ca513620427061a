#pragma once

#include <string>

// A small copy of a local song's cover, for the desktop's notices: the picture embedded in the
// file, else cover.jpg or folder.jpg beside it, scaled down into `cacheDir` under a name made
// from the picture's bytes. Empty when the song has none or it cannot be read or stored. Reads
// and writes files: run it off the UI thread.
std::string SmallCoverOf(const std::string& songPath, const std::string& cacheDir);
