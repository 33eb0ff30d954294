// The tests' own entry point: the program may also be started again as the
// helper of a killed run (killed_run.hpp).

#include "killed_run.hpp"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    act_as_killed_run_when_asked(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
