#pragma once

#include <QString>
#include <QUrl>
#include <string>

// A local file's path is the bytes the file system knows it by, which need not be UTF-8. QUrl's
// and QString's own conversions replace bytes that are not; these keep them, percent-encoded in
// the address.

// The path of a file:// address; empty for any other.
std::string LocalPathOfUrl(const QUrl& url);
// The file:// address of an absolute path.
QString UrlOfLocalPath(const std::string& path);
