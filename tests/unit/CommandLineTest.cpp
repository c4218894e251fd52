#include "app/CommandLine.h"

#include <gtest/gtest.h>

using namespace quillet;

TEST(CommandLine, OnlyTheFirstArgumentCounts) {
    EXPECT_EQ(ParseCommandLine({}).firstArgument, QString());
    EXPECT_EQ(
        ParseCommandLine({QStringLiteral("/tmp/a b.txt"), QStringLiteral("/tmp/c")}).firstArgument,
        QStringLiteral("/tmp/a b.txt"));
    EXPECT_EQ(ParseCommandLine({QString()}).firstArgument, QString());
    EXPECT_EQ(ParseCommandLine({QStringLiteral("/S")}).firstArgument, QStringLiteral("/S"));
    EXPECT_FALSE(ParseCommandLine({QStringLiteral("/S")}).snapshotMode);
}

TEST(CommandLine, SnapshotMode) {
    const CommandLine cl = ParseCommandLine({QStringLiteral("--snapshot"), QStringLiteral("o.png"),
                                             QStringLiteral("--state"), QStringLiteral("o.json"),
                                             QStringLiteral("/data")});
    EXPECT_TRUE(cl.snapshotMode);
    EXPECT_TRUE(cl.error.isEmpty());
    EXPECT_EQ(cl.snapshotPng, QStringLiteral("o.png"));
    EXPECT_EQ(cl.stateJson, QStringLiteral("o.json"));
    EXPECT_EQ(cl.firstArgument, QStringLiteral("/data"));

    const CommandLine stateOnly =
        ParseCommandLine({QStringLiteral("--state"), QStringLiteral("s.json")});
    EXPECT_TRUE(stateOnly.error.isEmpty());
    EXPECT_TRUE(stateOnly.snapshotPng.isEmpty());
    EXPECT_TRUE(stateOnly.firstArgument.isEmpty());
}

TEST(CommandLine, BadSnapshotArgumentsAreErrors) {
    const QList<QStringList> bad = {
        {QStringLiteral("--snapshot")},
        {QStringLiteral("--state"), QString()},
        {QStringLiteral("--state"), QStringLiteral("a"), QStringLiteral("--state"),
         QStringLiteral("b")},
        {QStringLiteral("--state"), QStringLiteral("a"), QStringLiteral("--bogus")},
        {QStringLiteral("--state"), QStringLiteral("a"), QStringLiteral("p1"),
         QStringLiteral("p2")},
    };
    for (const QStringList& args : bad)
        EXPECT_FALSE(ParseCommandLine(args).error.isEmpty()) << args.join(u' ').toStdString();
}
