#pragma once

// Whole files as bytes, folder listings and made-up file contents.

#include <QDir>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}
inline std::string ReadFile(const QString& path) {
    return ReadFile(std::filesystem::path(path.toStdString()));
}

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}
inline void WriteFile(const QString& path, const std::string& bytes) {
    WriteFile(std::filesystem::path(path.toStdString()), bytes);
}

// Every entry of a folder, hidden ones included, so that a left-over temporary file shows.
inline QStringList Entries(const QString& dir) {
    return QDir(dir).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// `n` bytes that repeat for the same seed.
inline std::string RandomBytes(size_t n, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(n, '\0');
    for (char& c : bytes) c = static_cast<char>(generator());
    return bytes;
}
