#pragma once

#include <string>

// The address as it goes on the wire: bytes that may not stand in a request target are
// percent-encoded; everything else, "&", "=", "$", "%" and "?" included, goes as given. Catalogue
// requests and downloads both use it, so that every song that plays also downloads.
std::string WireAddress(const std::string& url);
