#pragma once

// Lets QtTest carry std::string in data tables and print it when a comparison fails, with
// non-printable bytes escaped.

#include <QtTest>
#include <string>

Q_DECLARE_METATYPE(std::string)

namespace QTest {
template <>
inline char* toString(const std::string& text) {
    return toPrettyCString(text.data(), static_cast<qsizetype>(text.size()));
}
}  // namespace QTest
