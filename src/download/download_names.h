#pragma once

#include <string>

// The extension offered for a source address: the first three bytes after its last ".", or the
// address's own first three bytes when it holds no ".". A known audio extension longer than
// three bytes (flac, opus, mpeg, aiff, webm, in any case) is offered whole.
std::string OfferedExtension(const std::string& source);

// A file name made safe from catalogue text: "/", "\", NUL and control characters become "_",
// and a name made only of dots becomes "_".
std::string SafeFileName(const std::string& name);
