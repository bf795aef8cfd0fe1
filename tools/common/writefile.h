#pragma once
// Output of the build tools: written under another name first, so a failed run leaves no half
// file behind for the build to pick up.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace tools {

inline bool WriteFileAtomically(const std::string& output, const std::vector<uint8_t>& bytes)
{
    const std::string temp = output + ".part";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out.flush()) {
            std::cerr << temp << ": cannot be written\n";
            std::remove(temp.c_str());
            return false;
        }
    }
    if (std::rename(temp.c_str(), output.c_str()) != 0) {
        std::cerr << output << ": cannot be written\n";
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace tools
