// Build tool: turns a binary file into a C++ source that defines it as a byte
// array, so the program carries its compiled resources inside itself.
//   embed INPUT OUTPUT.cpp SYMBOL
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: embed INPUT OUTPUT.cpp SYMBOL\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "embed: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<unsigned char> bytes(
        (std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::FILE *out = std::fopen(argv[2], "w");
    if (!out) {
        std::fprintf(stderr, "embed: cannot write %s\n", argv[2]);
        return 1;
    }
    std::fprintf(out, "// Generated from %s; do not edit.\n#include <cstddef>\n\n", argv[1]);
    std::fprintf(out, "extern const unsigned char %s[] = {", argv[3]);
    for (std::size_t i = 0; i < bytes.size(); i++) {
        std::fprintf(out, "%s%u,", i % 20 ? "" : "\n    ", bytes[i]);
    }
    std::fprintf(out, "\n    0};\nextern const std::size_t %sSize = %zu;\n", argv[3], bytes.size());
    return std::fclose(out) == 0 ? 0 : 1;
}
