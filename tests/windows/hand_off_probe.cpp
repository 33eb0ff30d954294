// Hands addresses to the desktop's default handler the way the program does
// (its open_externally): one address per line of the UTF-8 file named by the
// first argument. Each must already be in its serialized form, so that the
// test knows exactly what the handler has to receive; the probe ends with 2
// when one is not.

#include "navigation_policy.hpp"

#include <url/url.hpp>

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    std::ifstream file(argv[1], std::ios::binary);
    std::string line;
    int handed = 0;
    while (std::getline(file, line)) {
        auto parsed = url::parse(line);
        if (!parsed || parsed->href() != line) {
            std::fprintf(stderr, "not a serialized address: %s\n", line.c_str());
            return 2;
        }
        sorvel::open_externally(parsed->href());
        ++handed;
    }
    std::printf("%d\n", handed);
    return handed > 0 ? 0 : 2;
}
