// End-to-end test entry: every program a test starts inherits a desktop of the
// run's own, whatever is installed on the machine.

#include "support/HermeticDesktop.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    quillet::test::UseHermeticDesktop();
    return RUN_ALL_TESTS();
}
