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
    // The whole address; LblURL shows it shortened when it is too wide.
    QString LinkAddress;

    // Makes Address the link's address and its text.
    void SetAddress(const QString& address);

    void FormCreate();
    // Opens LinkAddress with its default program.
    void LblURLClick();
    void LblURLMouseEnter();
    void LblURLMouseLeave();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
};

} // namespace quillet
