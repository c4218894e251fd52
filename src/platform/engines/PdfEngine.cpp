// The PDF engine module: the document's pages one under another, as wide as the
// view, or the reason the file cannot be shown.

#include "platform/DocumentEngine.h"

#include <QLabel>
#include <QPdfDocument>
#include <QPdfPageRenderer>
#include <QPdfView>
#include <QStackedLayout>

namespace quillet {

namespace {

QString ErrorText(QPdfDocument::Error error) {
    QString why;
    switch (error) {
    case QPdfDocument::Error::FileNotFound:
        why = QStringLiteral("ファイルが見つかりません。");
        break;
    case QPdfDocument::Error::InvalidFileFormat:
        why = QStringLiteral("PDF ファイルとして読めません。");
        break;
    case QPdfDocument::Error::IncorrectPassword:
        why = QStringLiteral("パスワードで保護されています。");
        break;
    case QPdfDocument::Error::UnsupportedSecurityScheme:
        why = QStringLiteral("この暗号化方式には対応していません。");
        break;
    default:
        why = QStringLiteral("読み込めませんでした。");
        break;
    }
    return QStringLiteral("PDF を表示できません。\n") + why;
}

class PdfView : public DocumentView {
public:
    PdfView(QWidget* parent, ReadyStateSink sink)
        : box_(new QWidget(parent)), document_(new QPdfDocument(box_)), pages_(new QPdfView(box_)),
          error_(new QLabel(box_)), sink_(std::move(sink)) {
        pages_->setPageMode(QPdfView::PageMode::MultiPage);
        pages_->setZoomMode(QPdfView::ZoomMode::FitToWidth);
        pages_->setDocument(document_);
        error_->setAlignment(Qt::AlignCenter);
        error_->setWordWrap(true);
        error_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout_ = new QStackedLayout(box_);
        layout_->addWidget(pages_);
        layout_->addWidget(error_);
        // The view renders the pages it paints; the first one ready makes the
        // document readable.
        if (auto* renderer = pages_->findChild<QPdfPageRenderer*>())
            QObject::connect(renderer, &QPdfPageRenderer::pageRendered, box_,
                             [this] { FirstPageShown(); });
    }

    ~PdfView() override { delete box_; }

    QWidget* Widget() override { return box_; }

    void Load(const QUrl& url) override {
        document_->close();
        waiting_ = false;
        const QPdfDocument::Error error = document_->load(url.toLocalFile());
        if (error != QPdfDocument::Error::None) {
            error_->setText(ErrorText(error));
            layout_->setCurrentWidget(error_);
            Report(ReadyComplete);
            return;
        }
        layout_->setCurrentWidget(pages_);
        if (document_->pageCount() == 0 || !pages_->findChild<QPdfPageRenderer*>()) {
            Report(ReadyComplete);
            return;
        }
        waiting_ = true;
        Report(ReadyLoading);
        AskForVisiblePages();
    }

    // The first page is in the view's cache when the document is complete.
    bool IsPainted() const override { return !waiting_; }

    void Blank() override {
        waiting_ = false;
        document_->close();
        layout_->setCurrentWidget(pages_);
        Report(ReadyComplete);
    }

private:
    void FirstPageShown() {
        if (!waiting_)
            return;
        waiting_ = false;
        Report(ReadyInteractive);
        Report(ReadyComplete);
    }

    // The view asks for the pages it paints, at the size it paints them. The
    // window may be holding its painting until the document is readable, so the
    // view paints once aside, and the pages come while nothing is on screen.
    void AskForVisiblePages() {
        QWidget* area = pages_->viewport();
        QImage aside(area->size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        area->render(&aside);
    }

    void Report(int state) { sink_(state); }

    QWidget* box_;
    QPdfDocument* document_;
    QPdfView* pages_;
    QLabel* error_;
    QStackedLayout* layout_ = nullptr;
    ReadyStateSink sink_;
    bool waiting_ = false;
};

} // namespace

class PdfEngine : public QObject, public DocumentEngine {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QuilletDocumentEngine_iid)
    Q_INTERFACES(quillet::DocumentEngine)
public:
    std::unique_ptr<DocumentView> CreateView(QWidget* parent, ReadyStateSink sink) override {
        return std::make_unique<PdfView>(parent, std::move(sink));
    }
};

} // namespace quillet

#include "PdfEngine.moc"
