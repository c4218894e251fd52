#pragma once
// Splits rich text format bytes into tokens. Every byte is looked at a bounded
// number of times, so the token stream of any input ends in linear time.

#include <QByteArrayView>
#include <QtGlobal>

namespace quillet {

enum class RtfTokenKind {
    End,
    GroupOpen,     // {
    GroupClose,    // }
    ControlWord,   // \name or \nameN; name is empty for an overlong word
    ControlSymbol, // \ followed by one non-letter, e.g. \* \~ \{
    HexByte,       // \'hh
    Text,          // a run of literal bytes; line ends and other control bytes dropped
    Binary,        // the data of \binN, cut to what the input holds
};

struct RtfToken {
    RtfTokenKind kind = RtfTokenKind::End;
    QByteArrayView bytes; // control word name, text run or binary data
    bool hasParam = false;
    qint32 param = 0; // clamped to the 32-bit range
    char symbol = 0;  // the control symbol's character, or the hex byte
};

// Longest control word name kept; longer ones are read whole but reported
// with an empty name so that they match nothing.
inline constexpr qsizetype RtfMaxWordLength = 32;

// The value of a hex digit; -1 for any other byte.
int RtfHexValue(char c);

class RtfTokenizer {
public:
    explicit RtfTokenizer(QByteArrayView input, qsizetype start = 0) : in(input), pos(start) {}
    RtfToken Next();

private:
    RtfToken ReadEscape();
    RtfToken ReadHexByte();
    RtfToken ReadControlWord();
    RtfToken ReadText();
    qint32 ReadParam(bool& hasParam);

    QByteArrayView in;
    qsizetype pos;
};

} // namespace quillet
