// The menu commands: start-up registration, the desktop shortcut, the [Space]
// option with the usage hint, opening the current item, and help.

#include "support/FormFixture.h"
#include "support/XdgSandbox.h"

#include "platform/DesktopEntry.h"
#include "platform/Paths.h"
#include "platform/PrivateProfile.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

using namespace quillet;

namespace {

// Runs the menu commands inside an XDG sandbox and checks the files they write, the programs they
// start and the messages they show. SetUp prepares the desktop folder, a recording gio script and
// PATH before the base SetUp, so the form starts up in that environment. Settings commands do
// nothing until the first idle event, which Started() plays. Programs run as separate processes,
// so their effects are awaited through record files, while messages collect in a list that Only()
// reads.
const QString CommandKey = QStringLiteral(
    "デスクトップ上のアイコンをクリックしてから[Space]キーを押せばプレビューが表示されます。");
// Starts with the blank lines, so it can follow the key hint or stand alone when that hint is
// empty.
const QString Drop = QStringLiteral("\r\n\r\nデスクトップ上の本アプリのショートカットへ、"
                                    "アイコンをドラッグ&&ドロップしてもプレビューが表示されます。");
// The menu item names what the next click does, so the registered state shows the text for
// removal.
const QString Registered = QStringLiteral("スタートアップから削除(&U)");
const QString NotRegistered = QStringLiteral("スタートアップに登録(&U)");

// A file that cannot be opened reads as empty, so a loop waiting for a record can poll before the
// file exists.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The program and arguments a desktop entry starts when File is dropped on it.
QStringList ExecOf(const QString& entryFile, const QString& file = {}) {
    const auto entry = ParseDesktopEntry(ReadAll(entryFile));
    const ExecFields fields{file, file, {}, {}, entryFile};
    return entry ? ExpandExecLine(entry->exec, fields).value_or(QStringList()) : QStringList();
}

class MenuCommands : public FormFixture {
protected:
    void SetUp() override {
        if (withDesktop)
            QDir().mkpath(sandbox.Path(QStringLiteral("home/Desktop")));
        // A stand-in for the desktop's metadata tool records what it is asked, and
        // complains as the real one does without a desktop that keeps metadata.
        ASSERT_TRUE(sandbox.Write(QStringLiteral("bin/gio"),
                                  "#!/bin/sh\necho 'gio: no metadata here' >&2\necho \"$*\" >> '" +
                                      GioRecord().toUtf8() + "'\n"));
        // The script can only be started with the execute bit, and its interpreter has to read it.
        QFile::setPermissions(sandbox.Path(QStringLiteral("bin/gio")),
                              QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        // The sandbox comes first, so its gio is found before an installed one; the rest of PATH
        // still serves other tools.
        qputenv("PATH", sandbox.Path(QStringLiteral("bin")).toUtf8() + ':' + path);
        FormFixture::SetUp();
        messages.clear(); // the warnings about players the sandbox does not have
    }
    void TearDown() override {
        FormFixture::TearDown();
        qputenv("PATH", path);
    }
    QString GioRecord() const { return sandbox.Path(QStringLiteral("records/gio")); }
    // Uses up the first idle event with an empty argument, so nothing is previewed but the
    // settings commands respond from then on.
    void Started() { StartWith(QString()); }
    // Without a name this is the folder itself, with its closing slash.
    QString Autostart(const QString& name = {}) const {
        return sandbox.Path(QStringLiteral("config/autostart/") + name);
    }
    QString DesktopShortcut() const {
        return sandbox.Path(QStringLiteral("home/Desktop/Quillet.desktop"));
    }
    // Expects exactly index + 1 messages so far and returns the last of them; Only(1) is the
    // second of two. With fewer, value() gives a default message, so the test fails without
    // reading past the end.
    ShownMessage Only(int index = 0) const {
        EXPECT_EQ(messages.size(), index + 1);
        return messages.value(index);
    }

    test::XdgSandbox sandbox;
    // SetUp reads this, so a derived class has to change it before calling the base SetUp.
    bool withDesktop = true;
    // Read when the test object is constructed, before SetUp changes PATH, so that TearDown can
    // put it back.
    const QByteArray path = qgetenv("PATH");
};

class MenuCommandsWithoutDesktop : public MenuCommands {
protected:
    void SetUp() override {
        withDesktop = false;
        MenuCommands::SetUp();
    }
};

} // namespace

TEST_F(MenuCommands, RegisterThenRemoveInOneRun) {
    Started();
    form->MenuStartup->trigger();
    ShownMessage m = Only();
    EXPECT_EQ(m.text, QStringLiteral("スタートアップに登録しました。"));
    EXPECT_EQ(m.caption, QStringLiteral("Quillet"));
    EXPECT_EQ(m.flags, MB_ICONINFORMATION);
    EXPECT_EQ(form->StartupLinkFilePath, Autostart(QStringLiteral("Quillet.desktop")));
    EXPECT_EQ(form->MenuStartup->text(), Registered);
    // The entry passes /S, the switch that makes a start-up instance come up minimised.
    EXPECT_EQ(ExecOf(form->StartupLinkFilePath),
              (QStringList{RunningProgramPath(), QStringLiteral("/S")}));

    form->MenuStartup->trigger();
    // Both messages are still in the list, so the second is asked for by index. Unlike the one for
    // registering, it carries no information icon.
    m = Only(1);
    EXPECT_EQ(m.text, QStringLiteral("スタートアップから削除しました。"));
    EXPECT_EQ(m.flags, MB_OK);
    EXPECT_FALSE(QFile::exists(Autostart(QStringLiteral("Quillet.desktop"))));
    EXPECT_EQ(form->MenuStartup->text(), NotRegistered);
}

// A failed removal leaves the menu text as it was, so the command still offers to remove and not
// to register.
TEST_F(MenuCommands, RemovalOfAnEntryDeletedOutsideFails) {
    Started();
    form->MenuStartupClick();
    ASSERT_TRUE(QFile::remove(form->StartupLinkFilePath));
    form->MenuStartupClick();
    EXPECT_EQ(Only(1).text, QStringLiteral("スタートアップから削除できませんでした。"));
    EXPECT_EQ(form->MenuStartup->text(), Registered);
}

TEST_F(MenuCommands, RegistrationFailsWithoutAStartupFolder) {
    // Deleting the folder alone might not be enough, since it could be created again. A plain file
    // of the same name, the path without its closing slash, prevents that.
    QDir(Autostart()).removeRecursively();
    QFile blocker(Autostart().chopped(1));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)) << "a file where the folder belongs";
    blocker.close();
    Started();
    form->MenuStartupClick();
    const ShownMessage m = Only();
    EXPECT_EQ(m.text, QStringLiteral("スタートアップに登録できませんでした。"));
    EXPECT_EQ(m.flags, MB_ICONINFORMATION);
    EXPECT_EQ(form->MenuStartup->text(), NotRegistered);
}

TEST_F(MenuCommands, SettingsClicksBeforeTheFirstIdleMomentDoNothing) {
    // Started() is left out on purpose: the form still waits for its first idle event.
    ASSERT_TRUE(form->IsStart);
    form->MenuCreateShortcutClick(); // allowed during start-up; enables the [Space] option
    messages.clear();
    form->MenuStartup->trigger();
    form->MenuNoPreviewByKey->trigger();
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_FALSE(QFile::exists(Autostart(QStringLiteral("Quillet.desktop"))));
    EXPECT_EQ(form->MenuStartup->text(), NotRegistered);
    EXPECT_FALSE(form->MenuNoPreviewByKey->isChecked());
    // An ignored click on the option must not store anything either.
    EXPECT_FALSE(QFile::exists(form->ConfigFile()));
}

TEST_F(MenuCommands, DesktopShortcutLaunchesWithTheDroppedFileAndIsTrusted) {
    Started();
    // What the tool says is no news for the user: it stays off our stderr.
    ::testing::internal::CaptureStderr();
    form->MenuCreateShortcut->trigger();
    const QString record = GioRecord();

    EXPECT_TRUE(messages.isEmpty());
    EXPECT_FALSE(form->MenuCreateShortcut->isEnabled());
    EXPECT_TRUE(form->MenuNoPreviewByKey->isEnabled());
    // The blank and the Japanese characters show that a dropped path arrives unchanged as one
    // argument.
    const QString dropped = QStringLiteral("/home/u/報告 書.txt");
    EXPECT_EQ(ExecOf(DesktopShortcut(), dropped), (QStringList{RunningProgramPath(), dropped}));
    EXPECT_TRUE(ParseDesktopEntry(ReadAll(DesktopShortcut()))->exec.endsWith(u" %f"))
        << "file managers accept drops on entries that take a file";
    EXPECT_TRUE(QFileInfo(DesktopShortcut()).permissions() & QFileDevice::ExeOwner);

    // The tool runs as its own process and may finish after the command returns. Each call adds
    // one line to the record, so two lines mean both are done; the wait ends after ten seconds at
    // the latest.
    QDeadlineTimer deadline(10000);
    while (ReadAll(record).count('\n') < 2 && !deadline.hasExpired())
        QThread::msleep(10);
    // Taken only after the wait, because the tool's complaint could arrive as late as its last
    // call.
    const std::string stderrText = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(stderrText.find("no metadata here"), std::string::npos) << stderrText;
    const QByteArray calls = ReadAll(record);
    EXPECT_TRUE(
        calls.contains("set -t string " + DesktopShortcut().toUtf8() + " metadata::trusted true\n"))
        << calls.constData();
    // Only the attribute's name is checked, as its value depends on the entry's contents.
    EXPECT_TRUE(calls.contains(" metadata::xfce-exe-checksum ")) << calls.constData();
}

TEST_F(MenuCommandsWithoutDesktop, ShortcutFailsWithoutADesktopFolder) {
    Started();
    // Kept for comparison: a failed command must leave the hint and both menu items as they were.
    const QString hint = form->Label1->Caption();
    form->MenuCreateShortcutClick();
    const ShownMessage m = Only();
    EXPECT_EQ(m.text, QStringLiteral("ショートカットの作成に失敗しました。"));
    EXPECT_EQ(m.flags, MB_TOPMOST | MB_ICONINFORMATION);
    EXPECT_TRUE(form->MenuCreateShortcut->isEnabled());
    EXPECT_FALSE(form->MenuNoPreviewByKey->isEnabled());
    EXPECT_EQ(form->Label1->Caption(), hint);
}

TEST_F(MenuCommands, SpaceOptionRebuildsTheHintAndIsStored) {
    Started();
    // Creating the shortcut enables the [Space] option and replaces the advice in the hint with
    // the part about dropping files.
    form->MenuCreateShortcutClick();
    EXPECT_EQ(form->Label1->Caption(), CommandKey + Drop);

    form->MenuNoPreviewByKey->trigger();
    EXPECT_TRUE(form->MenuNoPreviewByKey->isChecked());
    EXPECT_EQ(form->Label1->Caption(), Drop) << "empty key hint, then the drop hint";
    // The default is the opposite of the expected value, here and after the second click, so a
    // missing key cannot pass for a stored one.
    EXPECT_TRUE(ReadProfileBool(QStringLiteral("NoPreviewByKey"), QStringLiteral("Value"), false,
                                form->ConfigFile()));

    form->MenuNoPreviewByKey->trigger();
    EXPECT_FALSE(form->MenuNoPreviewByKey->isChecked());
    EXPECT_EQ(form->Label1->Caption(), CommandKey + Drop);
    EXPECT_FALSE(ReadProfileBool(QStringLiteral("NoPreviewByKey"), QStringLiteral("Value"), true,
                                 form->ConfigFile()));
    EXPECT_TRUE(messages.isEmpty());
}

// Each click flips the option, which starts off. The label is redrawn only in the last case: it
// stays hidden behind a text preview and keeps the message that nothing can be shown.
TEST_F(MenuCommands, HintReplacesACardButNotAPreviewOrTheCannotPreviewText) {
    Started();
    form->MenuCreateShortcutClick();
    const QString text = MakeFile(QStringLiteral("memo.txt"), "text");
    form->PreviewPath(text);
    ASSERT_TRUE(form->Label1->isHidden());
    form->MenuNoPreviewByKeyClick();
    EXPECT_TRUE(form->Label1->isHidden());

    form->PreviewPath(Tmp(QStringLiteral("missing.xyz")));
    ASSERT_EQ(form->Label1->Caption(), QStringLiteral("プレビューは表示できません。"));
    form->MenuNoPreviewByKeyClick();
    EXPECT_EQ(form->Label1->Caption(), QStringLiteral("プレビューは表示できません。"));

    form->PreviewPath(MakeFile(QStringLiteral("data.xyz")));
    ASSERT_TRUE(form->Label1->Caption().startsWith(QStringLiteral("data.xyz")));
    // The third click turns the option on again (on, off, on), so the new hint has no key part and
    // consists of Drop alone.
    form->MenuNoPreviewByKeyClick();
    EXPECT_EQ(form->Label1->Caption(), Drop);
}

TEST_F(MenuCommands, RunOpensTheCurrentItemWithItsProgram) {
    sandbox.AddHandler(QStringLiteral("viewer"), QStringLiteral("text/plain"),
                       QStringLiteral("%f"));
    const QString memo = MakeFile(QStringLiteral("memo.txt"), "text");
    form->PreviewPath(memo);
    ASSERT_TRUE(form->MenuRun->isEnabled());
    form->MenuRun->trigger();
    // The viewer is a separate process, so the test waits for its record before looking at the
    // arguments.
    const std::optional<test::HandlerRun> run = sandbox.WaitForRun(QStringLiteral("viewer"));
    ASSERT_TRUE(run) << "the viewer was not started";
    EXPECT_EQ(run->arguments, QStringList{memo});
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(MenuCommands, RunReportsWhatCouldNotBeOpened) {
    const QString memo = MakeFile(QStringLiteral("memo.txt"), "text");
    form->PreviewPath(memo);
    // The item is still the current one and the command still enabled, but the file is gone by the
    // time it is opened.
    QFile::remove(memo);
    form->MenuRunClick();
    const ShownMessage m = Only();
    // The message names the item by the window title, not by its path.
    EXPECT_EQ(m.text, QStringLiteral("memo.txtのプレビュー を開けませんでした。"));
    EXPECT_EQ(m.caption, QStringLiteral("Quillet"));
    EXPECT_EQ(m.flags, MB_TOPMOST | MB_ICONINFORMATION);
}

TEST_F(MenuCommands, HelpOpensTheReadMeBesideTheProgram) {
    sandbox.AddHandler(QStringLiteral("editor"), QStringLiteral("text/plain"),
                       QStringLiteral("%f"));
    form->MenuShowHelp->trigger();
    const std::optional<test::HandlerRun> run = sandbox.WaitForRun(QStringLiteral("editor"));
    ASSERT_TRUE(run) << "the help file was not opened";
    ASSERT_EQ(run->arguments.size(), 1);
    EXPECT_EQ(run->arguments[0], form->Folda + QStringLiteral("ReadMe.txt"));
    // Reads the path that the editor received, so the file must really exist there and begin with
    // the help's heading.
    EXPECT_TRUE(
        QString::fromUtf8(ReadAll(run->arguments[0])).startsWith(QStringLiteral("Quillet ヘルプ")));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(MenuCommands, MissingHelpFileIsReported) {
    // The temporary folder holds no ReadMe.txt. The closing delimiter is needed because the file
    // name is appended to Folda directly.
    form->Folda = IncludeTrailingDelimiter(Tmp());
    form->MenuShowHelpClick();
    const ShownMessage m = Only();
    EXPECT_EQ(m.text, QStringLiteral("ヘルプの表示に失敗しました。"));
    EXPECT_EQ(m.flags, MB_TOPMOST | MB_ICONINFORMATION);
}

// A default program that wants a terminal runs in the user's terminal; without
// one the command says that it failed, instead of starting it where it cannot
// be seen.
TEST_F(MenuCommands, TerminalProgramsRunInTheTerminalOrAreReported) {
    sandbox.AddHandler(QStringLiteral("vim"), QStringLiteral("text/plain"), QStringLiteral("%F"),
                       QStringLiteral("Terminal=true"));
    sandbox.WriteRecorder(QStringLiteral("x-terminal-emulator"));
    const QString memo = MakeFile(QStringLiteral("memo.txt"), "text");
    form->PreviewPath(memo);
    messages.clear();
    // Both commands go through the same two rounds, first with a terminal and then without. They
    // differ only in the file they open and in the text they show on failure.
    const struct {
        const char* name;
        void (TQuilletMainForm::*click)();
        QString opened;
        QString failure;
    } rows[] = {
        {"Run", &TQuilletMainForm::MenuRunClick, memo,
         QStringLiteral("memo.txtのプレビュー を開けませんでした。")},
        {"Help", &TQuilletMainForm::MenuShowHelpClick, form->Folda + QStringLiteral("ReadMe.txt"),
         QStringLiteral("ヘルプの表示に失敗しました。")},
    };
    const QString record = sandbox.Path(QStringLiteral("records/x-terminal-emulator.done"));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Only the sandbox's folder, so that no terminal installed on the machine is found instead
        // of the recorder. TearDown brings back the full PATH.
        qputenv("PATH", sandbox.Path(QStringLiteral("bin")).toUtf8());
        // A record left by the previous row would end the wait below before this row's terminal
        // has run.
        QFile::remove(record);
        (form.get()->*row.click)();
        const std::optional<test::HandlerRun> run =
            sandbox.WaitForRun(QStringLiteral("x-terminal-emulator"));
        ASSERT_TRUE(run) << "the terminal was not started";
        // The terminal gets -e, the program's full path and the file as separate arguments, so
        // none of them needs quoting.
        EXPECT_EQ(run->arguments,
                  (QStringList{QStringLiteral("-e"), sandbox.Path(QStringLiteral("bin/vim")),
                               row.opened}));
        EXPECT_TRUE(messages.isEmpty());

        qputenv("PATH", sandbox.Path(QStringLiteral("home")).toUtf8()); // no terminal there
        (form.get()->*row.click)();
        const ShownMessage m = Only();
        EXPECT_EQ(m.text, row.failure);
        EXPECT_EQ(m.flags, MB_TOPMOST | MB_ICONINFORMATION);
        // Only() counts from the start of the list, and the next row expects it to be empty after
        // its first click.
        messages.clear();
    }
    // The recorder stands where the terminal would be, so a record from vim itself could only mean
    // that it was started directly.
    EXPECT_FALSE(QFile::exists(sandbox.Path(QStringLiteral("records/vim.done"))))
        << "started without a terminal";
}
