// praxium-vic: compiles the source form of an instrument layout or a skin into its resource.
//
//   praxium-vic layout <source> <output>
//   praxium-vic skin <source> <output>
#include "tools/common/writefile.h"
#include "tools/vicompile/source.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

int main(int argc, char** argv)
{
    if (argc != 4 || (std::string(argv[1]) != "layout" && std::string(argv[1]) != "skin")) {
        std::cerr << "usage: praxium-vic layout|skin <source> <output>\n";
        return 2;
    }
    const std::string kind = argv[1], source = argv[2], output = argv[3];
    std::ifstream in(source, std::ios::binary);
    if (!in) {
        std::cerr << source << ": cannot be read\n";
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::vector<BYTE> bytes;
    try {
        bytes = kind == "layout" ? vic::CompileLayout(text.str()) : vic::CompileSkin(text.str());
    } catch (const vic::SourceError& e) {
        std::cerr << source << ":" << e.GetLine() << ": error: " << e.what() << "\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << source << ": error: " << e.what() << "\n";
        return 1;
    }
    return tools::WriteFileAtomically(output, bytes) ? 0 : 1;
}
