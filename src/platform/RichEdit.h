#pragma once
// The text view of a preview slot: a plain-text mode for text files of any size
// and a rich-text mode for documents in rich text format.

#include <QByteArray>
#include <QString>
#include <QWidget>
#include <memory>

class QLabel;
class QStackedLayout;
class QTextEdit;

namespace quillet {

class FileBytes;
class LargeTextView;

class TRichEdit : public QWidget {
    Q_OBJECT
public:
    explicit TRichEdit(QWidget* parent = nullptr);

    // How the next load reads its bytes: as plain text, or as rich text format.
    bool PlainText = true;

    // The background of both views; it is kept under the application's style.
    void SetBackgroundColour(QRgb colour);

    void Clear();
    // Loads a file's bytes. Plain text is decoded with the code page and shown
    // without a byte-order mark; rich text that cannot be read as such is shown
    // as plain text. Rich text beyond what the rich view can lay out quickly is
    // shown as its text alone, with a note above it that says so. The bytes are
    // kept, not copied.
    void LoadFromBytes(std::shared_ptr<const FileBytes> bytes, int codePage);
    void LoadPlainText(const QString& text);
    // Whether rich text is what is shown now.
    bool ShowsRichText() const;
    // The note shown above the text; empty when there is none.
    QString Note() const;
    // The text shown, at most Max characters (all when negative).
    QString Text(qsizetype max = -1) const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void ShowView(QWidget* view, const QString& note = {});
    QLabel* note_;
    QStackedLayout* views_;
    LargeTextView* plain_;
    QTextEdit* rich_;
};

} // namespace quillet
