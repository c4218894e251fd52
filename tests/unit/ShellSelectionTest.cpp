/*
 * Checks the helpers that connect the program with file managers: splitting copied-file data into
 * URIs, turning a URI into a local path, recognising a file manager by its window class, and the
 * text shown when a preview fails. The first three run over tables whose failure messages name the
 * input. The two CopiedFiles tests cover successive steps, since the URIs from the first are the
 * kind of input the second takes.
 */
#include "app/Unit1.h"
#include "platform/NativeNames.h"
#include "platform/ShellWindows.h"
#include "platform/UriList.h"

#include <gtest/gtest.h>

using namespace quillet;

TEST(CopiedFiles, BothFormsAndBothLineEnds) {
    // The form with a leading "copy" or "cut" line loses that line, so "copy" alone gives no URI.
    // Comment lines and trailing NULs are dropped as well. The rows with NULs pass their length,
    // 13 and 14 bytes, because a bare literal would end at the first NUL and test nothing.
    const struct {
        const char* name;
        QByteArray data;
        QList<QByteArray> uris;
    } rows[] = {
        {"uri-list CRLF", "file:///a\r\nfile:///b\r\n", {"file:///a", "file:///b"}},
        {"uri-list LF, no end", "file:///a\nfile:///b", {"file:///a", "file:///b"}},
        {"trailing NULs", QByteArray("file:///a\r\n\0\0", 13), {"file:///a"}},
        {"comment line", "# made by\r\nfile:///a\r\n", {"file:///a"}},
        {"gnome copy", "copy\nfile:///a\nfile:///b", {"file:///a", "file:///b"}},
        {"gnome cut", QByteArray("cut\nfile:///a\0", 14), {"file:///a"}},
        {"empty", "", {}},
        {"only the verb", "copy", {}},
    };
    for (const auto& r : rows)
        EXPECT_EQ(UrisOfCopiedFiles(r.data), r.uris) << r.name;
}

TEST(CopiedFiles, LocalPathsKeepTheirExactBytes) {
    // Expected paths are bytes, since a file name need not be valid UTF-8. Escapes are decoded
    // once, so %25 becomes a plain '%'. No path comes back for another host or scheme, a relative
    // path, a decoded NUL, or a raw space, line end, '?' or '#'.
    const struct {
        const char* uri;
        std::optional<QByteArray> path;
    } rows[] = {
        {"file:///home/u/a.txt", "/home/u/a.txt"},
        {"file://localhost/home/u/a.txt", "/home/u/a.txt"},
        {"file:/home/u/a.txt", "/home/u/a.txt"},
        {"file:///home/u/a%20b%25.txt", "/home/u/a b%.txt"},
        {"file:///tmp/line%0Abreak", "/tmp/line\nbreak"},
        {"file:///tmp/%E6%97%A5.txt", "/tmp/\xe6\x97\xa5.txt"},
        {"file:///tmp/%82%A0.txt", "/tmp/\x82\xa0.txt"}, // not UTF-8
        {"file:///tmp/nul%00.txt", std::nullopt},
        {"file://otherhost/tmp/a", std::nullopt},
        {"file://", std::nullopt},
        {"sftp://host/tmp/a", std::nullopt},
        {"trash:///a.txt", std::nullopt},
        {"recent:///0123", std::nullopt},
        {"FILE:///x", "/x"},
        {"file:///home/u/", "/home/u/"},
        {"file:///d/%93%FA%96%7B.txt", "/d/\x93\xfa\x96\x7b.txt"},
        {"/home/u/a.txt", std::nullopt},
        {"", std::nullopt},
        {"file:///d/a\nb", std::nullopt},
        {"file:///d/a b", std::nullopt},
        {"file:///d/a?x=1", std::nullopt},
        {"file:///d/a#part", std::nullopt},
        {"file:relative/a.txt", std::nullopt},
    };
    for (const auto& r : rows) {
        const std::optional<QString> path = LocalPathOfUri(r.uri);
        // ASSERT guarantees that both optionals agree, so *r.path below is read only when it holds
        // a value.
        ASSERT_EQ(path.has_value(), r.path.has_value()) << r.uri;
        if (path) {
            // Converts back to bytes, so the QString must carry even 82 a0 in a form that
            // ToNativeName can restore.
            EXPECT_EQ(ToNativeName(*path), *r.path) << r.uri;
        }
    }
}

TEST(ShellWindows, FileManagersByWindowClass) {
    // The whole class name has to match: a prefix test would take "pcmanfmx" for a file manager
    // and confuse "pcmanfm-qt" with Pcmanfm.
    const struct {
        const char* windowClass;
        FileManager fm;
    } rows[] = {
        {"Pcmanfm", FileManager::Pcmanfm},
        {"pcmanfm-qt", FileManager::PcmanfmQt},
        {"Thunar", FileManager::Thunar},
        {"Nautilus", FileManager::Nautilus},
        {"org.gnome.Nautilus", FileManager::Nautilus},
        {"Nemo", FileManager::Nemo},
        {"Caja", FileManager::Caja},
        {"dolphin", FileManager::Dolphin},
        {"XTerm", FileManager::Other},
        {"", FileManager::Other},
        {"pcmanfmx", FileManager::Other},
    };
    for (const auto& r : rows)
        EXPECT_EQ(FileManagerOfClass(r.windowClass), r.fm) << r.windowClass;
    EXPECT_TRUE(CallsPreviewerDoor(FileManager::Nautilus));
    EXPECT_TRUE(CallsPreviewerDoor(FileManager::Nemo));
    EXPECT_FALSE(CallsPreviewerDoor(FileManager::Pcmanfm));
}

TEST(ShellWindows, NoShellWindowWithoutADisplay) {
    // The test opens no display, and both calls must still return a plain negative answer.
    EXPECT_FALSE(IsDesktopWindow(1));
    EXPECT_EQ(ReadShellSelection(1, false).kind, ShellSelection::NoShellWindow);
}

// With true the message first tells the user to create the desktop shortcut from the menu; with
// false it goes straight to dropping the icon on it. The comparison is exact, including the \r\n.
TEST(ShellWindows, FailureTextNamesTheOtherWay) {
    EXPECT_EQ(
        PreviewFailureText(true),
        QStringLiteral("プレビュー表示に失敗しました。\r\n"
                       "メニューの[本アプリのショートカットをデスクトップに作る]をクリックして"
                       "ショートカットを作成した後にそのショートカットにアイコンをドラッグ&"
                       "ドロップすればプレビューが表示されます。"));
    EXPECT_EQ(PreviewFailureText(false),
              QStringLiteral("プレビュー表示に失敗しました。\r\n"
                             "デスクトップ上の本アプリのショートカットにアイコンをドラッグ&"
                             "ドロップすればプレビューが表示されます。"));
}
