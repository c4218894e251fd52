#pragma once
// Profile (INI) file access for config.ini. Every read comes straight from the
// file and every write goes straight to it; nothing is cached.
//
// File rules:
// - Lines end with LF or CR LF. A UTF-8 byte order mark at the start is skipped.
//   Text is UTF-8; bytes that are not valid UTF-8 read as U+FFFD and are never
//   rewritten: a write changes only the bytes of the one line it touches.
// - "[name]" opens a section (the name runs to the last "]" of the line);
//   "key=value" is an entry (key and value trimmed of blanks); lines starting
//   with ";" and every other line are kept but never matched.
// - Section and key names match without regard to case. Only the first section
//   of a name is used, and within it the first entry of a key.
// - Files we create use CR LF; an existing file keeps the line break of its
//   first line for the lines we add. New keys go after the last non-blank line
//   of their section; new sections go at the end, without a blank line before.

#include <QByteArray>
#include <QString>
#include <optional>

namespace quillet {

// The read buffer holds this many characters, its terminator included.
inline constexpr int ProfileBufferSize = 2048;

// The value of Key in Section as the file holds it: blanks around it trimmed
// and one pair of matching surrounding quotes (" or ') removed, cut to
// ProfileBufferSize - 1 UTF-16 units (one less when the cut would split a
// surrogate pair). DefaultValue, cut the same way, when the file, the section
// or the key is missing or the file cannot be read.
QString GetPrivateProfileString(const QString& section, const QString& key,
                                const QString& defaultValue, const QString& file);

// Sets Key in Section to Value, creating the file when missing; see the file
// rules above. Throws std::runtime_error naming the path when the file cannot
// be read back or written (the file is then unchanged), and
// std::invalid_argument when a name or the value holds a line break.
void WritePrivateProfileString(const QString& section, const QString& key, const QString& value,
                               const QString& file);

// Decimal with an optional sign, or "0x"/"0X" followed by hexadecimal digits.
// Anything else, and a number outside the int range, gives DefaultValue.
int ReadProfileInteger(const QString& section, const QString& key, int defaultValue,
                       const QString& file);

// The integer read with DefaultValue as 0 or 1; true when it is not 0.
bool ReadProfileBool(const QString& section, const QString& key, bool defaultValue,
                     const QString& file);

// Writes Value in decimal, with a minus sign when negative.
void WriteProfileInteger(const QString& section, const QString& key, int value,
                         const QString& file);

// Writes "1" for true and "0" for false.
void WriteProfileBool(const QString& section, const QString& key, bool value, const QString& file);

// Pure parts of the functions above, over the file's bytes.

// The trimmed, unquoted, uncut value of Key in Section; nullopt when absent.
std::optional<QString> FindProfileValue(const QByteArray& content, const QString& section,
                                        const QString& key);

// Content with Key in Section set to Value, all other bytes kept.
QByteArray SetProfileValue(const QByteArray& content, const QString& section, const QString& key,
                           const QString& value);

// The integer a profile value stands for; nullopt when it is not a whole
// number in the int range.
std::optional<int> ParseProfileInteger(const QString& text);

// Text as it comes out of the read buffer.
QString CutToProfileBuffer(const QString& text);

} // namespace quillet
