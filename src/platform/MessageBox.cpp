/*
 * Sends messages and errors to the installed callbacks, or to modal dialogs where there are none.
 * ShowMessage goes through MessageBoxW and so reaches the same callback, while ShowErrorBox has
 * its own. The two are tested separately, so a sink with just one of them set still lets the other
 * kind open a dialog.
 */
#include "platform/MessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>
#include <utility>

namespace quillet {

namespace {

MessageSink& Sink() {
    static MessageSink sink;
    return sink;
}

void ShowDialog(QWidget* owner, const ShownMessage& m) {
    QMessageBox box(owner);
    box.setWindowTitle(m.caption);
    box.setText(m.text);
    box.setIcon((m.flags & MB_ICONINFORMATION) ? QMessageBox::Information : QMessageBox::NoIcon);
    box.setStandardButtons(QMessageBox::Ok);
    if (m.flags & MB_TOPMOST)
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
}

} // namespace

MessageSink SetMessageSink(MessageSink sink) {
    // Handing back the old sink lets a caller install its own for a while and restore the former
    // one afterwards.
    return std::exchange(Sink(), std::move(sink));
}

void MessageBoxW(QWidget* owner, const QString& text, const QString& caption, unsigned flags) {
    const ShownMessage m{caption, text, flags};
    if (Sink().message)
        Sink().message(owner, m);
    else
        ShowDialog(owner, m);
}

void ShowMessage(const QString& text) {
    MessageBoxW(QApplication::activeWindow(), text, QString::fromUtf16(ApplicationTitle), MB_OK);
}

void ShowErrorBox(const QString& text) {
    if (Sink().error) {
        Sink().error(text);
        return;
    }
    QMessageBox::critical(QApplication::activeWindow(), QString::fromUtf16(ApplicationTitle), text);
}

} // namespace quillet
