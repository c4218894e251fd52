#pragma once
// A read-only list of lines the user can double-click or press keys on, with
// the line queries the file list's handlers ask.

#include <QPlainTextEdit>

namespace quillet {

class TMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TMemo(QWidget* parent = nullptr);

    // Lines of the text: 0 when it is empty.
    int LineCount() const;
    // The line that holds the caret, counting from 0.
    int CaretLine() const;
    QString Line(int index) const;

signals:
    // After the control has handled the double-click, so the caret is on the line.
    void DblClick();
    // Before the control handles the key; the key is not consumed.
    void KeyDown(int key, Qt::KeyboardModifiers modifiers);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace quillet
