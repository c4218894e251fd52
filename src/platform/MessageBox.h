#pragma once
// Every message the program shows goes through here, so that tests and the
// snapshot mode can take the messages instead of a person.

#include <QString>
#include <functional>

class QWidget;

namespace quillet {

// Message box flags as the program states them.
inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;
inline constexpr unsigned MB_TOPMOST = 0x40000;

// The application's title, used by the plain message dialog.
inline constexpr char16_t ApplicationTitle[] = u"Quillet";

struct ShownMessage {
    QString caption;
    QString text;
    unsigned flags = 0;
};

// Receives every message box, plain message and error box.
struct MessageSink {
    std::function<void(QWidget* owner, const ShownMessage&)> message;
    std::function<void(const QString&)> error;
};

// Replaces the sink (empty members fall back to real dialogs); returns the old one.
MessageSink SetMessageSink(MessageSink sink);

// A message box owned by Owner, titled Caption.
void MessageBoxW(QWidget* owner, const QString& text, const QString& caption, unsigned flags);

// The plain message dialog: the text with an OK button, titled with the application's title.
void ShowMessage(const QString& text);

// The default error box of the application.
void ShowErrorBox(const QString& text);

} // namespace quillet
