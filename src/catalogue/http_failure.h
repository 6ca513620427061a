#pragma once

#include <curl/curl.h>

#include <string>

// Why a finished libcurl request failed, in Chinese with libcurl's own words after it; empty
// when it was answered with a status below 400.
std::string AnswerFailure(CURL* easy, CURLcode result);
// A libcurl error in Chinese, libcurl's own words after it.
std::string CurlFailureText(CURLcode code);
// Why the server's certificate was refused: no authority vouches for it, or, where one was
// pinned, it is another than the one pinned.
std::string CertificateRefusalText(bool pinned);
