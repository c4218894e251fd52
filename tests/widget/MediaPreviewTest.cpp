// Sound and video handed to the media player: the "PLAY" card of a quarter, the
// file as one argument, and players that cannot start or show no window.

#include "support/FormFixture.h"
#include "support/XdgSandbox.h"

#include <QDir>

using namespace quillet;

namespace {

const QString Name = QStringLiteral("歌 \"live\" 'take' 1.wav");

class MediaPreview : public FormFixture {
protected:
    void SetUp() override {
        FormFixture::SetUp();
        messages.clear(); // the start-up's word on missing associations
    }
    test::XdgSandbox sandbox;
};

} // namespace

TEST_F(MediaPreview, QuarterWaitsBehindAPlayButton) {
    sandbox.AddHandler(QStringLiteral("player"), QStringLiteral("video/x-msvideo"),
                       QStringLiteral("%f"));
    const QString song = MakeFile(Name, "RIFF");
    form->PlayMedia(song, 2);
    EXPECT_TRUE(form->APanelForDir[2]->isVisible());
    EXPECT_EQ(form->ABtnPlay[2]->text(), QStringLiteral("PLAY"));
    EXPECT_EQ(form->ALblForDir[2]->Caption(), Name);
    EXPECT_EQ(form->SVFileName[2], song);

    // The click plays it; a player that ends without a window is reported.
    form->ABtnPlay[2]->click();
    const std::optional<test::HandlerRun> run = sandbox.WaitForRun(QStringLiteral("player"));
    ASSERT_TRUE(run) << "the player was not started";
    EXPECT_EQ(run->arguments, QStringList{song}) << "the path is one argument, as it is";
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages.first().text,
              QStringLiteral("\"") + Name + QStringLiteral("\"を再生できませんでした。"));
    EXPECT_TRUE(form->APanelForDir[2]->isVisible()) << "nothing else changes";
}

TEST_F(MediaPreview, WholeAreaPlayThatFailsSaysCannotPreview) {
    sandbox.AddHandler(QStringLiteral("player"), QStringLiteral("video/x-msvideo"),
                       QStringLiteral("%f"));
    form->SelectedItem = QStringLiteral("/somewhere/else.txt");
    form->PlayMedia(MakeFile(QStringLiteral("clip.avi"), "RIFF"), -1);
    EXPECT_TRUE(sandbox.WaitForRun(QStringLiteral("player")));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Quillet"));
    EXPECT_TRUE(form->SelectedItem.isEmpty());
    EXPECT_FALSE(form->MenuRun->isEnabled());
    EXPECT_TRUE(form->Label1->isVisible());
    EXPECT_EQ(form->Label1->Caption(), QStringLiteral("プレビューは表示できません。"));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(MediaPreview, NoPlayerAtAllIsReported) {
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", Tmp().toUtf8()); // no mpv here, and no association
    form->PlayMedia(MakeFile(QStringLiteral("a.wav"), "RIFF"), -2);
    qputenv("PATH", path);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages.first().text, QStringLiteral("\"a.wav\"を再生できませんでした。"));
}
