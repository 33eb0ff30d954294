// On POSIX the run is a forked child, killed with SIGKILL.

#include "killed_run.hpp"

#include "common/download_files.hpp"

#include <string>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

// Forks a child that reserves the files for the wanted path, sends the final path back as one line
// over a pipe and holds the files until SIGKILL, so none of its destructors run. The result is
// nullopt when the pipe, the fork or the reservation failed.
std::optional<std::filesystem::path> reserve_in_killed_run(const std::filesystem::path& wanted) {
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe_ends[0]);
        shell::Result<shell::DownloadFiles> files = shell::reserve_download_files(wanted);
        const std::string line = files ? files.value().final_path.native() + "\n" : std::string("\n");
        if (::write(pipe_ends[1], line.data(), line.size()) < 0)
            ::_exit(1);
        for (;;)
            ::pause();   // the files stay held until the kill
    }
    ::close(pipe_ends[1]);
    std::string line;
    char byte = 0;
    // End of file also ends the loop, which needs the parent's own write end closed first.
    while (child > 0 && ::read(pipe_ends[0], &byte, 1) == 1 && byte != '\n')
        line += byte;
    ::close(pipe_ends[0]);
    if (child > 0) {
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
    }
    if (line.empty())
        return std::nullopt;
    return std::filesystem::path(line);
}

void act_as_killed_run_when_asked(int, char**) {}
