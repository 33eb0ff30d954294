// Hands addresses to the desktop's default handler the way the window does
// (open_in_default_handler, behind the hand-off limit): one address per line of the UTF-8 file named by the
// first argument. Each must already be in its serialized form, so that the
// test knows exactly what the handler has to receive; the probe ends with 2
// when one is not.
//
// The program hands out only so many addresses in a short time, so the
// probe waits out the limit's window after each full count, and every
// address goes out; with --at-once after the file's name it does not wait,
// as a page that floods the program does.

#include "common/hand_off_limit.hpp"
#include <shell/platform.hpp>

#include <url/url.hpp>

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

void wait_out_the_limit() {
    using namespace std::chrono;
    Sleep(static_cast<DWORD>(duration_cast<milliseconds>(shell::HandOffLimit::window).count() + 100));
}

}   // namespace

int main(int argc, char** argv) {
    const bool at_once = argc == 3 && std::strcmp(argv[2], "--at-once") == 0;
    if (argc != 2 && !at_once)
        return 2;
    std::ifstream file(argv[1], std::ios::binary);
    std::string line;
    unsigned handed = 0;
    while (std::getline(file, line)) {
        auto parsed = url::parse(line);
        if (!parsed || parsed->href() != line) {
            std::fprintf(stderr, "not a serialized address: %s\n", line.c_str());
            return 2;
        }
        if (!at_once && handed > 0 && handed % shell::HandOffLimit::launches == 0)
            wait_out_the_limit();
        (void)shell::open_in_default_handler(parsed->href());   // a refusal is the limit's, which the test counts
        ++handed;
    }
    std::printf("%u\n", handed);
    return handed > 0 ? 0 : 2;
}
