#include "download/download_names.h"

std::string OfferedExtension(const std::string& source) {
    const size_t dot = source.rfind('.');
    const std::string tail = dot == std::string::npos ? source : source.substr(dot + 1);
    return tail.substr(0, 3);
}

std::string SafeFileName(const std::string& name) {
    std::string safe = name;
    for (char& c : safe) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F) c = '_';
    }
    if (!safe.empty() && safe.find_first_not_of('.') == std::string::npos) safe = "_";
    return safe;
}
