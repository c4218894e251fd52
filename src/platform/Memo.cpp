#include "platform/Memo.h"

#include <QKeyEvent>
#include <QTextBlock>

namespace quillet {

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent) {}

// Lines never wrap in the list, so one text block is one line.
int TMemo::LineCount() const {
    return document()->isEmpty() ? 0 : document()->blockCount();
}

int TMemo::CaretLine() const {
    return textCursor().blockNumber();
}

QString TMemo::Line(int index) const {
    return document()->findBlockByNumber(index).text();
}

void TMemo::mouseDoubleClickEvent(QMouseEvent* event) {
    QPlainTextEdit::mouseDoubleClickEvent(event);
    emit DblClick();
}

void TMemo::keyPressEvent(QKeyEvent* event) {
    emit KeyDown(event->key(), event->modifiers());
    QPlainTextEdit::keyPressEvent(event);
}

} // namespace quillet
