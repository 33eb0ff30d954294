// The engine tests' main: the same program also stands in for a run of the
// shell that is killed mid-download (tests/shell_common/killed_run.hpp).

#include "killed_run.hpp"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    act_as_killed_run_when_asked(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
