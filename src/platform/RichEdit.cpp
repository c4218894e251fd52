#include "platform/RichEdit.h"

#include "platform/LargeTextView.h"
#include "text/CodePage.h"
#include "text/RtfReader.h"

#include <QLabel>
#include <QStackedLayout>
#include <QTextBlock>
#include <QTextEdit>
#include <QVBoxLayout>

namespace quillet {

namespace {

// The most of a rich text file the rich view reads.
constexpr qint64 RichTextLimit = qint64(32) << 20;

void SetUpView(QAbstractScrollArea* view) {
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view->setFrameShape(QFrame::StyledPanel);
}

// The first Max characters of a document without converting all of it.
QString Prefix(const QTextDocument* doc, qsizetype max) {
    if (max < 0)
        return doc->toPlainText();
    QString out;
    for (QTextBlock b = doc->begin(); b.isValid() && out.size() < max; b = b.next()) {
        if (b != doc->begin())
            out += u'\n';
        out += b.text();
    }
    return out.left(max);
}

} // namespace

TRichEdit::TRichEdit(QWidget* parent)
    : QWidget(parent), note_(new QLabel(this)), views_(new QStackedLayout),
      plain_(new LargeTextView(this)), rich_(new QTextEdit(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(note_);
    layout->addLayout(views_);
    views_->addWidget(plain_);
    views_->addWidget(rich_);
    note_->setWordWrap(true);
    note_->setContentsMargins(4, 2, 4, 2);
    note_->hide();
    rich_->setReadOnly(true);
    rich_->setUndoRedoEnabled(false);
    SetUpView(plain_);
    SetUpView(rich_);
    ShowView(plain_);
}

void TRichEdit::SetBackgroundColour(QRgb colour) {
    // A style sheet of its own, so that the application's style cannot change it.
    setStyleSheet(QStringLiteral("quillet--LargeTextView, QTextEdit { background-color: %1; }")
                      .arg(QColor(colour).name()));
}

// Under a style sheet a widget's font no longer passes on to its children, and
// a change of style sheet resets theirs: the views are given the control's font
// outright after either.
void TRichEdit::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        plain_->setFont(font());
        rich_->setFont(font());
    }
}

void TRichEdit::ShowView(QWidget* view, const QString& note) {
    views_->setCurrentWidget(view);
    note_->setText(note);
    note_->setVisible(!note.isEmpty());
}

void TRichEdit::Clear() {
    plain_->Clear();
    rich_->clear();
    ShowView(plain_);
}

void TRichEdit::LoadPlainText(const QString& text) {
    rich_->clear();
    plain_->SetText(text);
    ShowView(plain_);
}

void TRichEdit::LoadFromBytes(std::shared_ptr<const FileBytes> bytes, int codePage) {
    rich_->clear();
    // The rich view lays out a whole document: a bigger one is read in part.
    const QByteArray head =
        QByteArray::fromRawData(bytes->Data(), std::min(bytes->Size(), RichTextLimit));
    const RtfRead read = PlainText ? RtfRead::NotRtf : ReadRtf(head, *rich_->document());
    if (read == RtfRead::Whole) {
        // The view's cursor moved along with the reading; show the start.
        rich_->moveCursor(QTextCursor::Start);
        plain_->Clear();
        ShowView(rich_);
        return;
    }
    rich_->clear();
    if (read == RtfRead::OverLimits) {
        plain_->SetText(RtfPlainText(head));
        ShowView(plain_,
                 QStringLiteral("大きな文書のため、書式を省いて文字だけを表示しています。"));
        return;
    }
    if (TextSource::DecodesPiecewise(codePage) || !IsKnownCodePage(codePage))
        plain_->SetSource(TextSource::InCodePage(std::move(bytes), codePage));
    else // shift states run across lines: decoded whole
        plain_->SetText(DecodeTextToShow(QByteArrayView(bytes->Data(), bytes->Size()), codePage));
    ShowView(plain_);
}

bool TRichEdit::ShowsRichText() const {
    return views_->currentWidget() == rich_;
}

QString TRichEdit::Note() const {
    return note_->isHidden() ? QString() : note_->text();
}

QString TRichEdit::Text(qsizetype max) const {
    return ShowsRichText() ? Prefix(rich_->document(), max) : plain_->Text(max);
}

} // namespace quillet
