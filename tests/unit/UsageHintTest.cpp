// The usage hint at start-up and as the menu commands rebuild it.

#include "shell/UsageHint.h"

#include <gtest/gtest.h>

using namespace quillet;

namespace {

// The start-up hint and the command hint differ only in this sentence: this one also mentions
// files in Explorer, while CommandKey speaks of desktop icons alone.
const QString StartupKey = QStringLiteral(
    "デスクトップ上のアイコン/"
    "エクスプローラのファイルをクリックしてから[Space]キーを押せばプレビューが表示されます。");
const QString CommandKey = QStringLiteral(
    "デスクトップ上のアイコンをクリックしてから[Space]キーを押せばプレビューが表示されます。");
// Ends in two line breaks, just as Drop begins with two, so a key sentence joins either of them
// without a separator.
const QString Advice =
    QStringLiteral("メニューの[設定]-[本アプリのショートカットをデスクトップに作る]"
                   "をクリックすればショートカットを作成できます。\r\n\r\n");
const QString Drop = QStringLiteral("\r\n\r\nデスクトップ上の本アプリのショートカットへ、"
                                    "アイコンをドラッグ&&ドロップしてもプレビューが表示されます。");

} // namespace

// A true first flag leaves the key sentence out; the second picks Advice in front when true, or
// Drop behind when false.
TEST(UsageHint, StartupAndCommandVariants) {
    EXPECT_EQ(StartupUsageHint(false, true), Advice + StartupKey);
    EXPECT_EQ(StartupUsageHint(false, false), StartupKey + Drop);
    EXPECT_EQ(StartupUsageHint(true, true), Advice);
    EXPECT_EQ(StartupUsageHint(true, false), Drop);
    EXPECT_EQ(CommandUsageHint(false, true), Advice + CommandKey);
    EXPECT_EQ(CommandUsageHint(false, false), CommandKey + Drop);
    EXPECT_EQ(CommandUsageHint(true, false), Drop) << "starts with the two line breaks";
    EXPECT_EQ(CommandUsageHint(true, true), Advice);
}

// An empty label may change, but one that says no preview can be shown may not.
TEST(UsageHint, OnlyAVisibleLabelThatCanPreviewChanges) {
    EXPECT_TRUE(UsageHintMayChange(true, QStringLiteral("memo.txt\r\n\r\n種類: テキスト")));
    EXPECT_TRUE(UsageHintMayChange(true, QString()));
    EXPECT_FALSE(UsageHintMayChange(false, QStringLiteral("memo.txt")));
    EXPECT_FALSE(UsageHintMayChange(true, QStringLiteral("プレビューは表示できません。")));
}
