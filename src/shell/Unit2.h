#pragma once
// The about window: the program's name, version, picture, author line and a
// web address that works as a link.

#include <QDialog>

class QLabel;

namespace quillet {

class TImage;

class TVersionForm : public QDialog {
    Q_OBJECT
public:
    explicit TVersionForm(QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    TImage* Image1 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* LblURL = nullptr;

    void FormCreate();
    // Opens the web address with its default program.
    void LblURLClick();
    void LblURLMouseEnter();
    void LblURLMouseLeave();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
};

} // namespace quillet
