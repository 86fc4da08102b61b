#pragma once

// A file's bytes, read and written whole, for tests of every kind. Plain C++.

#include <fstream>
#include <sstream>
#include <string>

namespace testfiles {

// Empty when the file cannot be read.
inline std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeFile(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

} // namespace testfiles
