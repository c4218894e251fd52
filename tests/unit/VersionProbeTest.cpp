/*
 * Reads the version of the system running the test; its first entry is non-empty and unquoted.
 */
#include "app/VersionProbe.h"

#include <gtest/gtest.h>

using namespace quillet;

TEST(VersionProbe, ReadsThisSystemsVersion) {
    const QStringList versions = ReadOsVersions();
    ASSERT_FALSE(versions.isEmpty());
    EXPECT_FALSE(versions.first().isEmpty());
    EXPECT_FALSE(versions.first().contains(u'"'));
}
