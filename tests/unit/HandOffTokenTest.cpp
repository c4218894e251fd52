// The activation token a sender passes on with its path: what goes on the wire,
// what the running instance takes from it, and in which order it learns of it.

#include "HandOffFixture.h"

#include <gtest/gtest.h>
#include <string>

using namespace quillet;
using namespace std::chrono_literals;

namespace {
using namespace handoff_test;
using handoff_test::PrintTo;
using namespace std::string_literals;

struct TokenCase {
    const char* label;
    const char* token; // nullptr: none in the environment
    std::string wire;
    const char* passedOn; // the token the instance takes from the wire
};

class TokenOnTheWire : public ::testing::TestWithParam<TokenCase> {};

TEST_P(TokenOnTheWire, OnlyAUsableTokenFollowsThePath) {
    const TokenCase& c = GetParam();
    EXPECT_EQ(handoff::WithActivationToken("/a b.txt", c.token), c.wire);
    const handoff::HandOffParts parts = handoff::SplitHandOffText(c.wire);
    EXPECT_EQ(parts.path, "/a b.txt");
    EXPECT_EQ(parts.activationToken, c.passedOn);
}

const std::string LongToken(handoff::MaxActivationTokenBytes + 1, 'x');

INSTANTIATE_TEST_SUITE_P(
    Table, TokenOnTheWire,
    ::testing::Values(TokenCase{"none", nullptr, "/a b.txt", ""},
                      TokenCase{"empty", "", "/a b.txt", ""},
                      TokenCase{"usable", "mutter/17_TIME0", "/a b.txt\0mutter/17_TIME0"s,
                                "mutter/17_TIME0"},
                      TokenCase{"with_a_space", "a b", "/a b.txt", ""},
                      TokenCase{"with_a_line_break", "ab\n", "/a b.txt", ""},
                      TokenCase{"not_ascii", "\xe3\x81\x82", "/a b.txt", ""},
                      TokenCase{"too_long", LongToken.c_str(), "/a b.txt", ""}),
    [](const auto& info) { return std::string(info.param.label); });

struct ReceivedCase {
    const char* label;
    std::string text;
    const char* path;
    const char* token;
};

class TokenReceived : public ::testing::TestWithParam<ReceivedCase> {};

// Whatever follows the first NUL is never part of the path.
TEST_P(TokenReceived, PathAndTokenComeApart) {
    const ReceivedCase& c = GetParam();
    const handoff::HandOffParts parts = handoff::SplitHandOffText(c.text);
    EXPECT_EQ(parts.path, c.path);
    EXPECT_EQ(parts.activationToken, c.token);
}

INSTANTIATE_TEST_SUITE_P(Table, TokenReceived,
                         ::testing::Values(ReceivedCase{"plain_path", "/x", "/x", ""},
                                           ReceivedCase{"empty", "", "", ""},
                                           ReceivedCase{"nul_at_the_end", "/x\0"s, "/x", ""},
                                           ReceivedCase{"token", "/x\0tok"s, "/x", "tok"},
                                           ReceivedCase{"bad_token", "/x\0t\x01k"s, "/x", ""},
                                           ReceivedCase{"second_nul", "/x\0a\0b"s, "/x", ""}),
                         [](const auto& info) { return std::string(info.param.label); });

// The running instance learns of the token before the path is previewed, so the
// preview's bring-to-front can use it; a text without one tells nothing.
TEST_F(HandOffTest, TheTokenReachesTheInstanceBeforeThePath) {
    StartServer();
    std::vector<std::string> events;
    server_->OnActivationToken(
        [&](const QByteArray& token) { events.push_back("token " + token.toStdString()); });
    onReceive = [&](const QString& text) { events.push_back("path " + text.toStdString()); };
    qputenv("XDG_ACTIVATION_TOKEN", "mutter/17_TIME0");
    EXPECT_EQ(HandOffBeside(u"/tmp/a.txt"_qs), HandOffResult::Delivered);
    qunsetenv("XDG_ACTIVATION_TOKEN");
    EXPECT_EQ(HandOffBeside(u"/tmp/b.txt"_qs), HandOffResult::Delivered);
    // A text holding a NUL of its own: the path ends there.
    EXPECT_EQ(HandOffBeside(u"/tmp/c"_qs + QChar(0) + u"../d"_qs), HandOffResult::Delivered);
    ServeUntil([&] { return events.size() >= 5; }, 5s);
    EXPECT_EQ(events, (std::vector<std::string>{"token mutter/17_TIME0", "path /tmp/a.txt",
                                                "path /tmp/b.txt", "token ../d", "path /tmp/c"}));
}

} // namespace
