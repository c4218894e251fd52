// The information card: size lines, time formats, the whole text on real files,
// kind names and icons.

#include "preview/FileInfo.h"

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QMimeDatabase>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <linux/capability.h>
#include <optional>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

namespace quillet {
namespace {

// Separator between the lines of the information text. The whole-text tests join their expected
// text with it and split the result by it, so a bare line feed in the result would not count as a
// line break.
const QString CrLf = QStringLiteral("\r\n");

// Makes Locale the default for the guard's lifetime (the kind names follow it).
class DefaultLocale {
public:
    // The member saved_ is built before this body runs, so it already holds the earlier default
    // when setDefault replaces it. Reading the default inside the body after the call would save
    // the new locale instead.
    explicit DefaultLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~DefaultLocale() { QLocale::setDefault(saved_); }
    // A copy would put the old locale back a second time, at the end of its own life and perhaps
    // under another guard, so copying is ruled out.
    DefaultLocale(const DefaultLocale&) = delete;
    DefaultLocale& operator=(const DefaultLocale&) = delete;

private:
    // A default-constructed QLocale is a copy of the current default, which is why no initializer
    // is needed here.
    QLocale saved_;
};

// Drops the file-permission override of this thread while it lives, so that a run
// as root meets the permission bits like any user. No-op for other users.
class WithoutPermissionOverride {
public:
    WithoutPermissionOverride() {
        // A failed read leaves active_ false, and the destructor then writes nothing back. Without
        // that check it would set the zeroed saved_ and strip the thread of its capabilities.
        if (::syscall(SYS_capget, &header_, saved_) != 0)
            return;
        // The change is made on a copy so that saved_ stays as it was read, ready for the
        // destructor. Version 3 of the interface passes the sets as two 32-bit halves, hence two
        // elements.
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        // Both capability numbers are below 32, so their bits lie in the first element. Just the
        // effective set is lowered: the permitted set keeps them, and that is what allows the
        // destructor to raise them again.
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        // True means that the kernel accepted the lowered sets, not that the process runs as root.
        active_ = ::syscall(SYS_capset, &header_, lowered) == 0;
    }
    // Restores the effective bits before later code runs on this thread. The call's result is not
    // looked at, since a destructor has no way to report it.
    ~WithoutPermissionOverride() {
        if (active_)
            ::syscall(SYS_capset, &header_, saved_);
    }
    WithoutPermissionOverride(const WithoutPermissionOverride&) = delete;
    WithoutPermissionOverride& operator=(const WithoutPermissionOverride&) = delete;
    bool active() const { return active_; }

private:
    // A pid of 0 selects the calling thread. The header is not const because the kernel may write
    // its preferred version into it.
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool active_ = false;
};

// A Unix socket bound at Path: it exists in the file system but cannot be opened.
class BoundSocket {
public:
    // Creates the socket first and binds it in the body. Neither step throws or asserts; the
    // caller has to ask bound() before relying on the entry at the path.
    explicit BoundSocket(const QString& path) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray native = QFile::encodeName(path);
        // The address is zeroed above and one byte less than the array is copied, so the path
        // always ends in a NUL.
        std::strncpy(address.sun_path, native.constData(), sizeof(address.sun_path) - 1);
        // The bind is tried only with a valid descriptor. It is also what creates the entry in the
        // file system, so the path must not exist yet.
        bound_ =
            fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    }
    // Closing the descriptor does not remove the socket's entry from the file system; that is left
    // to the temporary folder which holds it.
    ~BoundSocket() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    BoundSocket(const BoundSocket&) = delete;
    BoundSocket& operator=(const BoundSocket&) = delete;
    bool bound() const { return bound_; }

private:
    int fd_;
    bool bound_ = false;
};

// The result is in local time, like the text under test, so the expected hours do not depend on
// the machine's time zone. The milliseconds are there for the case just after midnight.
QDateTime LocalTime(int year, int month, int day, int hour, int minute, int second, int ms = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms));
}

// Writes Size bytes to Path and sets its modification time.
void MakeFile(const QString& path, qint64 size, const QDateTime& modified) {
    // The assertions return from this helper alone. A test that calls it goes on after such a
    // failure, although it is already marked as failed.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(QByteArray(size, 'a')), size);
    // The buffered bytes must reach the file before its time is set. Left to the close at the end
    // of scope, that write would move the modification time to now.
    ASSERT_TRUE(file.flush());
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

// ---------------------------------------------------------------- size line

struct SizeRow {
    // Becomes the last part of the test's name, so it has to be unique within the table and free
    // of spaces and punctuation.
    const char* name;
    qint64 size;
    const char* locale;
    QString expected;
};

class SizeLineTest : public ::testing::TestWithParam<SizeRow> {};

TEST_P(SizeLineTest, FormatsSize) {
    const SizeRow& row = GetParam();
    // The locale is passed in directly, so these rows do not depend on the default or the system
    // locale.
    EXPECT_EQ(FormatSizeLine(row.size, QLocale(QString::fromLatin1(row.locale))), row.expected);
}

// Below 1024 bytes the line is a fixed "1KB" without a space. Kilobytes are whole numbers with
// halves rounded up: 2560 / 1024 = 2.5 gives 3, which rounding to even would make 2. The unit is
// chosen from the bytes before rounding, so 1048575 reads 1024 KB and not 1 MB. Megabytes keep up
// to two decimals, 1179648 / 1048576 = 1.125 giving 1.13, and are grouped, while kilobytes are
// not. The locale changes the separators but leaves the label in Japanese.
INSTANTIATE_TEST_SUITE_P(
    Table, SizeLineTest,
    ::testing::Values(
        SizeRow{"Empty", 0, "ja_JP", QStringLiteral("サイズ: 1KB")},
        SizeRow{"JustUnderOneKilobyte", 1023, "ja_JP", QStringLiteral("サイズ: 1KB")},
        SizeRow{"OneKilobyte", 1024, "ja_JP", QStringLiteral("サイズ: 1 KB")},
        SizeRow{"HalfRoundsUp", 1536, "ja_JP", QStringLiteral("サイズ: 2 KB")},
        SizeRow{"HalfRoundsAwayFromZero", 2560, "ja_JP", QStringLiteral("サイズ: 3 KB")},
        SizeRow{"BelowHalfRoundsDown", 2559, "ja_JP", QStringLiteral("サイズ: 2 KB")},
        SizeRow{"JustUnderOneMegabyte", 1048575, "ja_JP", QStringLiteral("サイズ: 1024 KB")},
        SizeRow{"KilobytesNotGrouped", 1000 * 1024, "ja_JP", QStringLiteral("サイズ: 1000 KB")},
        SizeRow{"OneMegabyte", 1048576, "ja_JP", QStringLiteral("サイズ: 1 MB")},
        SizeRow{"OneAndAHalfMegabytes", 1572864, "ja_JP", QStringLiteral("サイズ: 1.5 MB")},
        // floor(1.2 * 1048576) is 1.19999... MB: rounded to 1.20, the zero dropped.
        SizeRow{"TrailingZeroDropped", 1258291, "ja_JP", QStringLiteral("サイズ: 1.2 MB")},
        SizeRow{"ThirdDecimalHalfRoundsUp", 1179648, "ja_JP", QStringLiteral("サイズ: 1.13 MB")},
        SizeRow{"RoundsIntoNextWhole", 1048576LL * 1000 - 1, "ja_JP",
                QStringLiteral("サイズ: 1,000 MB")},
        SizeRow{"Grouped", 1294467072, "ja_JP", QStringLiteral("サイズ: 1,234.5 MB")},
        SizeRow{"GroupedTwice", 1048576LL * 1234567, "ja_JP",
                QStringLiteral("サイズ: 1,234,567 MB")},
        SizeRow{"GermanSeparators", 1294467072, "de_DE", QStringLiteral("サイズ: 1.234,5 MB")},
        SizeRow{"GermanKilobytes", 1536, "de_DE", QStringLiteral("サイズ: 2 KB")},
        SizeRow{"Largest", std::numeric_limits<qint64>::max(), "ja_JP",
                QStringLiteral("サイズ: 8,796,093,022,208 MB")}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- time

struct ZoneRow {
    const char* name;
    // A Qt time format, in which a t outside quotes stands for the time zone.
    QString format;
    QString expected;
};

class StripZoneTest : public ::testing::TestWithParam<ZoneRow> {};

TEST_P(StripZoneTest, RemovesZoneFields) {
    EXPECT_EQ(StripTimeZoneFields(GetParam().format), GetParam().expected);
}

// The zone field has to go together with what set it apart: the space, the comma or the brackets.
// Removing the letter alone would turn "H:mm:ss (t)" into "H:mm:ss ()". The quoted row holds a t
// inside 'at', which is literal text and must survive while the bare t at the end goes.
INSTANTIATE_TEST_SUITE_P(
    Table, StripZoneTest,
    ::testing::Values(
        ZoneRow{"Trailing", QStringLiteral("HH:mm:ss t"), QStringLiteral("HH:mm:ss")},
        ZoneRow{"LongName", QStringLiteral("HH:mm:ss tttt"), QStringLiteral("HH:mm:ss")},
        ZoneRow{"Leading", QStringLiteral("t HH:mm:ss"), QStringLiteral("HH:mm:ss")},
        ZoneRow{"InParentheses", QStringLiteral("H:mm:ss (t)"), QStringLiteral("H:mm:ss")},
        ZoneRow{"InBrackets", QStringLiteral("APh:mm:ss [t]"), QStringLiteral("APh:mm:ss")},
        ZoneRow{"AfterComma", QStringLiteral("h:mm:ss AP, t"), QStringLiteral("h:mm:ss AP")},
        ZoneRow{"QuotedLettersKept", QStringLiteral("'kl'. HH 'at' mm t"),
                QStringLiteral("'kl'. HH 'at' mm")},
        ZoneRow{"NoZone", QStringLiteral("HH:mm:ss"), QStringLiteral("HH:mm:ss")}),
    [](const auto& info) { return std::string(info.param.name); });

struct LongTimeRow {
    const char* locale;
    QString expected;
};

class LongTimeFormatTest : public ::testing::TestWithParam<LongTimeRow> {};

TEST_P(LongTimeFormatTest, HasSecondsAndNoZone) {
    // The format string itself is compared, not a formatted time, so a lost leading zero shows up:
    // HH and H look alike for hours from 10 on.
    EXPECT_EQ(LongTimeFormat(QLocale(QString::fromLatin1(GetParam().locale))), GetParam().expected);
}

// These patterns come from the locale data that Qt brings along, so a Qt with newer data may call
// for new expected values. The rows differ in hour padding, in the place of AP and in the
// separator, which is a dot for fi_FI.
INSTANTIATE_TEST_SUITE_P(
    Table, LongTimeFormatTest,
    ::testing::Values(LongTimeRow{"ja_JP", QStringLiteral("H:mm:ss")},
                      LongTimeRow{"en_US", QStringLiteral("h:mm:ss AP")},
                      LongTimeRow{"de_DE", QStringLiteral("HH:mm:ss")},
                      LongTimeRow{"ko_KR", QStringLiteral("AP h:mm:ss")},
                      LongTimeRow{"fi_FI", QStringLiteral("H.mm.ss")},
                      // Hours and minutes joined by a word: the long form is used.
                      LongTimeRow{"fr_CA", QStringLiteral("HH 'h' mm 'min' ss 's'")}),
    [](const auto& info) { return std::string(info.param.locale); });

struct TimeRow {
    const char* name;
    // Holds local time with milliseconds, which decide whether the time part is shown.
    QDateTime time;
    const char* locale;
    QString expected;
};

class ModifiedTimeTest : public ::testing::TestWithParam<TimeRow> {};

TEST_P(ModifiedTimeTest, FormatsDateAndTime) {
    const TimeRow& row = GetParam();
    EXPECT_EQ(FormatModifiedTime(row.time, QLocale(QString::fromLatin1(row.locale))), row.expected);
}

// A time of exactly midnight leaves the date alone. The test for it must look at the full time and
// not at the printed one: one millisecond later the text is already "2017/06/28 0:00:00", although
// its seconds still read zero. Padding and the AM/PM mark follow the locale, so 5:19:59 in
// Japanese is 05:19:59 in German.
INSTANTIATE_TEST_SUITE_P(
    Table, ModifiedTimeTest,
    ::testing::Values(TimeRow{"Japanese", LocalTime(2017, 6, 28, 5, 19, 59), "ja_JP",
                              QStringLiteral("2017/06/28 5:19:59")},
                      TimeRow{"JapaneseMidnight", LocalTime(2017, 6, 28, 0, 0, 0), "ja_JP",
                              QStringLiteral("2017/06/28")},
                      TimeRow{"JustAfterMidnight", LocalTime(2017, 6, 28, 0, 0, 0, 1), "ja_JP",
                              QStringLiteral("2017/06/28 0:00:00")},
                      TimeRow{"JapaneseEvening", LocalTime(2017, 12, 1, 23, 5, 7), "ja_JP",
                              QStringLiteral("2017/12/01 23:05:07")},
                      TimeRow{"AmericanMorning", LocalTime(2017, 6, 28, 5, 19, 59), "en_US",
                              QStringLiteral("6/28/17 5:19:59 AM")},
                      TimeRow{"AmericanAfternoon", LocalTime(2017, 6, 28, 17, 19, 59), "en_US",
                              QStringLiteral("6/28/17 5:19:59 PM")},
                      TimeRow{"German", LocalTime(2017, 6, 28, 5, 19, 59), "de_DE",
                              QStringLiteral("28.06.17 05:19:59")},
                      TimeRow{"GermanMidnight", LocalTime(2017, 6, 28, 0, 0, 0), "de_DE",
                              QStringLiteral("28.06.17")}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- whole text

class FileInfoTextTest : public ::testing::Test {
protected:
    QString PathOf(const QString& name) const { return dir_.filePath(name); }

    // GoogleTest builds a new fixture for each test, so each one starts with an empty folder,
    // which is deleted together with its contents afterwards.
    QTemporaryDir dir_;
};

TEST_F(FileInfoTextTest, HasFiveLinesInOrder) {
    const QString path = PathOf(QStringLiteral("report.txt"));
    const QDateTime modified = LocalTime(2017, 6, 28, 5, 19, 59);
    // A size of 1536 bytes is 1.5 KB, which has to appear as "2 KB" below.
    MakeFile(path, 1536, modified);

    const QString text = BuildFileInfoText(path);

    // The kind's wording depends on the type database and the language of the machine, so it is
    // asked for here and not spelled out. The check that follows keeps an empty name from matching
    // an empty name.
    const QString type = FileTypeName(path);
    EXPECT_FALSE(type.isEmpty());
    // The order is name, blank line, kind, size, time. The time is formatted for the system
    // locale, the one the text is expected to use, so the test holds under any regional setting.
    const QString expected = QStringLiteral("report.txt") + CrLf + CrLf + QStringLiteral("種類: ") +
                             type + CrLf + QStringLiteral("サイズ: 2 KB") + CrLf +
                             QStringLiteral("更新日時: ") +
                             FormatModifiedTime(modified, QLocale::system());
    EXPECT_EQ(text, expected);
    // Five pieces mean four separators, the second of which ends the blank line. Together with the
    // check below this rules out a line break at the end.
    EXPECT_EQ(text.split(CrLf).size(), 5);
    EXPECT_FALSE(text.endsWith(u'\n'));
}

TEST_F(FileInfoTextTest, EmptyFileShowsOneKilobyte) {
    const QString path = PathOf(QStringLiteral("empty.dat"));
    MakeFile(path, 0, LocalTime(2020, 1, 2, 3, 4, 5));
    // The size is the fourth line. Using value(3) gives an empty string when the text is too
    // short, so the comparison fails cleanly where an index would run past the end.
    EXPECT_EQ(BuildFileInfoText(path).split(CrLf).value(3), QStringLiteral("サイズ: 1KB"));
}

TEST_F(FileInfoTextTest, MidnightShowsDateOnly) {
    const QString path = PathOf(QStringLiteral("midnight.txt"));
    MakeFile(path, 10, LocalTime(2017, 6, 28, 0, 0, 0));
    // The date is written by Qt in the system's short format, without going through the function
    // under test.
    const QString date = QLocale::system().toString(QDate(2017, 6, 28), QLocale::ShortFormat);
    EXPECT_EQ(BuildFileInfoText(path).split(CrLf).last(), QStringLiteral("更新日時: ") + date);
}

TEST_F(FileInfoTextTest, MissingFileThrows) {
    const QString missing = PathOf(QStringLiteral("missing.txt"));
    EXPECT_THROW(BuildFileInfoText(missing), std::runtime_error);
    const QString dangling = PathOf(QStringLiteral("dangling.txt"));
    // The link is created although its target does not exist, so the entry itself is there but
    // leads nowhere. It must count as missing too.
    ASSERT_TRUE(QFile::link(missing, dangling));
    EXPECT_THROW(BuildFileInfoText(dangling), std::runtime_error);
}

// Entries that exist but cannot be opened for reading: the size line is left out.
enum class Unopenable { NoReadPermission, Socket };

class UnopenableFileTest : public ::testing::TestWithParam<Unopenable> {
protected:
    // Members are destroyed in reverse order: the capabilities come back first, then the socket is
    // closed, and the folder is removed last. The other two are optional because each case needs
    // just one of them.
    QTemporaryDir dir_;
    std::optional<BoundSocket> socket_;
    std::optional<WithoutPermissionOverride> unprivileged_;
};

TEST_P(UnopenableFileTest, HasNoSizeLine) {
    const QString path = dir_.filePath(QStringLiteral("locked.txt"));
    if (GetParam() == Unopenable::NoReadPermission) {
        MakeFile(path, 5000, LocalTime(2019, 3, 4, 5, 6, 7));
        // An empty set clears the permission bits for owner, group and others. This has to come
        // after the file is written.
        ASSERT_TRUE(QFile::setPermissions(path, {}));
        // The guard is built in place because it cannot be copied. It comes after the file has
        // been set up and lives on in the fixture, so it still holds when the text is built.
        unprivileged_.emplace();
        // Root without the drop could open the file regardless of its bits, and the test would
        // prove nothing. For any other user a failed drop does not matter, as the bits already
        // apply.
        if (::geteuid() == 0 && !unprivileged_->active())
            GTEST_SKIP() << "cannot drop the permission override of root";
    } else {
        socket_.emplace(path);
        ASSERT_TRUE(socket_->bound());
    }

    const QStringList lines = BuildFileInfoText(path).split(CrLf);

    // A fatal check, because the lines below are read by index. With the size gone the time moves
    // up from index 4 to 3.
    ASSERT_EQ(lines.size(), 4) << lines.join(u'|').toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("locked.txt"));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("種類: ")));
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("更新日時: ")));
}

INSTANTIATE_TEST_SUITE_P(Kinds, UnopenableFileTest,
                         ::testing::Values(Unopenable::NoReadPermission, Unopenable::Socket),
                         [](const auto& info) {
                             return info.param == Unopenable::Socket ? "Socket"
                                                                     : "NoReadPermission";
                         });

// ---------------------------------------------------------------- kind name

TEST(FileTypeNameTest, FollowsLanguage) {
    // No such file exists, so the name is all there is to find the kind by.
    const QString path = QStringLiteral("/nonexistent/notes.txt");
    {
        // The inner block ends this guard before the Japanese one starts, so each puts back the
        // default that the test began with.
        const DefaultLocale english(QLocale(QStringLiteral("en_US")));
        const QString name = FileTypeName(path);
        EXPECT_TRUE(name.contains(QStringLiteral("text"), Qt::CaseInsensitive))
            << name.toStdString();
    }
    {
        const DefaultLocale japanese(QLocale(QStringLiteral("ja_JP")));
        const QString name = FileTypeName(path);
        // The exact wording belongs to the type database and may change, so one character of
        // Japanese script is enough: hiragana and katakana from U+3040 to U+30FF, or an ideograph
        // from U+4E00 to U+9FFF.
        const bool hasJapanese = std::any_of(name.begin(), name.end(), [](QChar c) {
            return (c >= QChar(0x3040) && c <= QChar(0x30FF)) ||
                   (c >= QChar(0x4E00) && c <= QChar(0x9FFF));
        });
        EXPECT_TRUE(hasJapanese) << name.toStdString();
    }
}

struct TypeNameCase {
    const char* label;
    const char* locale;
    const char* name; // the file made in a temporary folder
    // A QByteArray and not a C string, because the contents may include a zero byte.
    QByteArray contents;
    const char16_t* kind; // expected kind name
};

class UnregisteredKind : public ::testing::TestWithParam<TypeNameCase> {};

// A kind the type database does not know, or names in no language of the user's,
// reads as the extension in upper case and " ファイル".
TEST_P(UnregisteredKind, NamesItsExtension) {
    const TypeNameCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.path() + u'/' + QString::fromUtf8(c.name);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(c.contents);
    // Closing writes out the buffered bytes, so the file is complete when its kind is looked up.
    file.close();
    // Set before the lookup and held until the end of the test, as the kind name follows the
    // default locale.
    const DefaultLocale locale{QLocale(QString::fromLatin1(c.locale))};
    EXPECT_EQ(FileTypeName(path), QString::fromUtf16(c.kind));
}

const QByteArray DesktopEntryText("[Desktop Entry]\nType=Application\nName=x\nExec=x\n");
// The length is given because the sixth byte is zero; without it the array would end after five.
const QByteArray BinaryBytes("\x01\x02\x03\xfe\xff\x00\x10", 7);

// The extension is upper-cased whatever the locale, and " ファイル" stays Japanese even for en_US.
// Without an extension the leading space goes as well. The two desktop entries show that an
// English name in the database is used for an English user but not for a Japanese one.
INSTANTIATE_TEST_SUITE_P(
    Table, UnregisteredKind,
    ::testing::Values(
        TypeNameCase{"unknown_extension", "ja_JP", "data.qqqzz", BinaryBytes, u"QQQZZ ファイル"},
        TypeNameCase{"dat", "ja_JP", "record.dat", BinaryBytes, u"DAT ファイル"},
        TypeNameCase{"dat_in_english", "en_US", "record.dat", BinaryBytes, u"DAT ファイル"},
        TypeNameCase{"no_extension", "ja_JP", "blob", BinaryBytes, u"ファイル"},
        // The database names desktop entries in English only.
        TypeNameCase{"english_only_comment", "ja_JP", "Tool.DESKTOP", DesktopEntryText,
                     u"DESKTOP ファイル"},
        TypeNameCase{"english_comment_for_english", "en_US", "Tool.desktop", DesktopEntryText,
                     u"desktop entry"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(FileTypeNameTest, LimitKeepsRoomOfTheRecord) {
    const QString longName(100, u'x');
    // The limit is 79 UTF-16 units: 100 are cut to 79, and the next check shows that a name of
    // exactly 79 is left whole.
    EXPECT_EQ(LimitTypeName(longName), QString(79, u'x'));
    EXPECT_EQ(LimitTypeName(QString(79, u'y')), QString(79, u'y'));
    // A pair that would be cut in half is left out whole.
    const QString pairAtEdge = QString(78, u'z') + QString::fromUcs4(U"\U0001F600") + u'z';
    // The text has 78 + 2 + 1 = 81 units, and a cut at 79 would fall between the two halves of the
    // pair. The result is therefore one unit shorter than the limit.
    EXPECT_EQ(LimitTypeName(pairAtEdge), QString(78, u'z'));
}

// ---------------------------------------------------------------- icons

struct FallbackRow {
    const char* mime;
    // The bare name of the icon; the test adds the resource folder and the suffix.
    const char* expected;
};

class FallbackIconTest : public ::testing::TestWithParam<FallbackRow> {};

TEST_P(FallbackIconTest, PicksIconByKind) {
    const QMimeType mime = QMimeDatabase().mimeTypeForName(QString::fromLatin1(GetParam().mime));
    const QString path = FallbackIconPath(mime);
    EXPECT_EQ(path, QStringLiteral(":/icons/%1.svg").arg(QLatin1String(GetParam().expected)));
    // Comparing paths would not notice a resource that is absent or cannot be drawn. Rendering it
    // does, since the pixmap is then null.
    const QPixmap pixmap = QIcon(path).pixmap(32, 32);
    ASSERT_FALSE(pixmap.isNull()) << path.toStdString();
    EXPECT_EQ(pixmap.size(), QSize(32, 32));
}

// Some kinds fit more than one icon, and the rows fix which one wins: a shell script can be run
// but gets the text icon, not the program one. A type with no better match ends at "unknown".
INSTANTIATE_TEST_SUITE_P(
    Table, FallbackIconTest,
    ::testing::Values(FallbackRow{"inode/directory", "folder"},
                      FallbackRow{"application/zip", "archive"},
                      FallbackRow{"application/x-lha", "archive"},
                      FallbackRow{"application/x-ms-dos-executable", "program"},
                      FallbackRow{"application/x-executable", "program"},
                      FallbackRow{"image/png", "image"}, FallbackRow{"audio/mpeg", "audio"},
                      FallbackRow{"video/mp4", "video"}, FallbackRow{"text/plain", "text"},
                      FallbackRow{"application/x-shellscript", "text"},
                      FallbackRow{"application/pdf", "document"},
                      FallbackRow{"application/octet-stream", "unknown"}),
    [](const auto& info) {
        // Test names may not contain a slash or a hyphen, so these become underscores: "image/png"
        // gives "image_png".
        std::string name = info.param.mime;
        std::replace_if(
            name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
        return name;
    });

class LargeIconTest : public ::testing::Test {
protected:
    QPixmap IconOf(const QString& name, const QByteArray& content) {
        const QString path = dir_.filePath(name);
        QFile file(path);
        // A fatal assertion needs a function that returns void, so this helper, which returns a
        // pixmap, uses the non-fatal form.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        return FileLargeIcon(path);
    }

    QTemporaryDir dir_;
};

TEST_F(LargeIconTest, EveryKindGetsA32PixelIcon) {
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("folder")));
    const QPixmap folder = FileLargeIcon(dir_.filePath(QStringLiteral("folder")));
    const QPixmap text = IconOf(QStringLiteral("notes.txt"), "hello\n");
    // The length is stated to keep the zero byte at the end, which a plain C string would drop.
    const QPixmap unknown = IconOf(QStringLiteral("blob.qqqzz"), QByteArray("\x01\x02\xff\x00", 4));

    // The loop runs over pointers, so the pixmaps are not copied into the list.
    for (const QPixmap* icon : {&folder, &text, &unknown}) {
        ASSERT_FALSE(icon->isNull());
        // The size is taken after dividing by the device pixel ratio, so 64 real pixels at a ratio
        // of 2 still count as 32.
        EXPECT_EQ(icon->deviceIndependentSize().toSize(), QSize(32, 32));
    }
    EXPECT_FALSE(QIcon::themeName().isEmpty());
    // Converted to images because QImage compares contents. Equal ones would mean that both kinds
    // fell back to the same icon.
    EXPECT_NE(folder.toImage(), text.toImage());
}

} // namespace
} // namespace quillet
