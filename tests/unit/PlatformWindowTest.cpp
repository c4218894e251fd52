/*
 * Checks that turning a pixel position into a normalised click coordinate can be undone, and that
 * the system's version can be read.
 */
#include "app/VersionProbe.h"
#include "platform/X11Windows.h"

#include <gtest/gtest.h>

using namespace quillet;

TEST(SyntheticClick, NormalisedCoordinatesRoundHalfToEven) {
    const struct {
        int position, size, normalised;
    } rows[] = {
        {0, 1280, 0},  {50, 1280, 2560}, {1279, 1280, 65484}, {1, 2, 32768},
        {3, 2, 98302}, {10, 1024, 640},  {60, 1920, 2048},    {0, 0, 0},
    };
    // The expected values follow position * 65535 / size: 1 of 2 gives 32767.5 and goes up to the
    // even 32768, while 3 of 2 gives 98302.5 and goes down to 98302. A size of 0 gives 0 instead
    // of a division.
    for (const auto& r : rows)
        EXPECT_EQ(NormalisedCoordinate(r.position, r.size), r.normalised)
            << r.position << " of " << r.size;
}

TEST(SyntheticClick, ClickLandsOnThePixelAskedFor) {
    for (int size : {640, 1024, 1280, 1366, 1920, 2560, 3840}) {
        for (int position : {0, 10, 50, size / 3, size - 1}) {
            EXPECT_EQ(PixelOfNormalised(NormalisedCoordinate(position, size), size), position)
                << position << " of " << size;
        }
    }
}

TEST(VersionProbe, ReadsThisSystemsVersion) {
    const QStringList versions = ReadOsVersions();
    ASSERT_FALSE(versions.isEmpty());
    EXPECT_FALSE(versions.first().isEmpty());
    EXPECT_FALSE(versions.first().contains(u'"'));
}
