#pragma once
// A run of the program that dies mid-download, the way a crash or a kill
// ends it: it reserves a download's files in a process of its own, which is
// then killed without a chance to clean up.

#include <filesystem>
#include <optional>

// Reserves `wanted` in another process and kills that process once the
// reservation is made. The reservation's path, as that process made it;
// nothing when it could not make one.
std::optional<std::filesystem::path> reserve_in_killed_run(const std::filesystem::path& wanted);

// When this process was started as the helper of a killed run, does its part
// and never returns; otherwise returns at once. Called first thing in main.
void act_as_killed_run_when_asked(int argc, char** argv);
