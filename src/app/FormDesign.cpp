// The main window as designed: its controls, their sizes, fonts and texts.

#include "app/Unit1.h"

#include <QLineEdit>
#include <QMenuBar>

namespace quillet {

namespace {

// The heights depend on each other: 270 for Panel1 and 100 for the file list fill the client
// height of 370. The memo takes 80 of the list's 100, which leaves a strip of 20 for the caption.
constexpr int DesignClientWidth = 378;
constexpr int DesignClientHeight = 370;
constexpr int DesignPanel1Height = 270;
constexpr int FileListHeight = 100;
constexpr int MemoHeight = 80;

// The menu owns the new action, so callers keep the pointer but must not delete it.
QAction* AddItem(QMenu* menu, const QString& caption, bool enabled) {
    QAction* item = menu->addAction(caption);
    item->setEnabled(enabled);
    return item;
}

} // namespace

void TQuilletMainForm::BuildMenu() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    MenuSet = bar->addMenu(QStringLiteral("設定(&S)"));
    MenuSet->setObjectName(QStringLiteral("MenuSet"));
    MenuStartup = AddItem(MenuSet, QStringLiteral("スタートアップに登録(&U)"), true);
    MenuCreateShortcut =
        AddItem(MenuSet, QStringLiteral("本アプリのショートカットをデスクトップに作る(&S)"), true);
    // Starts disabled; FindShortcutStates enables it when a desktop shortcut to the program is
    // found, and otherwise also clears the tick.
    MenuNoPreviewByKey =
        AddItem(MenuSet, QStringLiteral("[Space]キー押下でのプレビュー表示はしない(&K)"), false);
    MenuNoPreviewByKey->setCheckable(true);
    MenuNoPreviewByKey->setChecked(false);
    // An action placed directly on the bar, not a menu, so a click on it runs the handler at once.
    MenuRun = bar->addAction(QStringLiteral("既定のプログラムで開く(&R)"));
    MenuRun->setEnabled(false);
    MenuHelp = bar->addMenu(QStringLiteral("ヘルプ(&H)"));
    MenuHelp->setObjectName(QStringLiteral("MenuHelp"));
    MenuShowHelp = AddItem(MenuHelp, QStringLiteral("ヘルプ(&H)"), true);
    MenuVersion = AddItem(MenuHelp, QStringLiteral("バージョン情報(&V)"), true);
    MenuStartup->setObjectName(QStringLiteral("MenuStartup"));
    MenuCreateShortcut->setObjectName(QStringLiteral("MenuCreateShortcut"));
    MenuNoPreviewByKey->setObjectName(QStringLiteral("MenuNoPreviewByKey"));
    MenuRun->setObjectName(QStringLiteral("MenuRun"));
    MenuShowHelp->setObjectName(QStringLiteral("MenuShowHelp"));
    MenuVersion->setObjectName(QStringLiteral("MenuVersion"));
    // Last, because connecting needs every item to exist.
    ConnectMenu();
}

void TQuilletMainForm::ConnectMenu() {
    connect(MenuStartup, &QAction::triggered, this, &TQuilletMainForm::MenuStartupClick);
    connect(MenuCreateShortcut, &QAction::triggered, this,
            &TQuilletMainForm::MenuCreateShortcutClick);
    // The action ticks itself before it reports the click; the handler decides.
    connect(MenuNoPreviewByKey, &QAction::triggered, this, [this](bool checked) {
        // Puts back the state before the click: an unticked item arrives with checked true and is
        // set to false again. setChecked does not emit triggered, so this does not call the
        // handler a second time.
        MenuNoPreviewByKey->setChecked(!checked);
        MenuNoPreviewByKeyClick();
    });
    connect(MenuRun, &QAction::triggered, this, &TQuilletMainForm::MenuRunClick);
    connect(MenuShowHelp, &QAction::triggered, this, &TQuilletMainForm::MenuShowHelpClick);
    connect(MenuVersion, &QAction::triggered, this, &TQuilletMainForm::MenuVersionClick);
}

// Runs first in the constructor, since the creation steps use these controls and the menu items.
// Each control is made after its parent, and the parent deletes it.
void TQuilletMainForm::BuildDesignedControls() {
    setObjectName(QStringLiteral("TQuilletMainForm"));
    setWindowTitle(QStringLiteral("Quillet"));
    // The buttons are listed one by one, which leaves out the maximize button.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // Set on the window before its children are made; those without a font of their own inherit
    // it.
    setFont(DesignFont(11));
    BuildMenu();

    auto* client = new TPanel(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    // Must come before any use of ClientWidth, ClientHeight or SetClientSize, which read the
    // central widget without a null check.
    setCentralWidget(client);

    Panel1 = new TPanel(client);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->resize(DesignClientWidth, DesignPanel1Height);
    // Lets the panel take the focus by click and Tab; FormShow also gives it the focus each time
    // the window is shown.
    Panel1->setFocusPolicy(Qt::StrongFocus);
    SetAlign(Panel1, TAlign::Top);

    Label1 = new TLabel(Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    Label1->SetWordWrap(true);
    Label1->setFont(DesignFont(16, true));
    SetFontColour(Label1, clPurple);
    // Stays hidden until FormCreate has set the usage hint as its caption.
    Label1->hide();

    ImgIcon = new TImage(Panel1);
    ImgIcon->setObjectName(QStringLiteral("ImgIcon"));
    ImgIcon->resize(32, 32);
    ImgIcon->SetAutoSize(true);
    ImgIcon->hide();

    // Direct child of the window, never shown: the receiver of hand-offs.
    EditReceve = new QLineEdit(this);
    EditReceve->setObjectName(QStringLiteral("EditReceve"));
    EditReceve->hide();

    PanelFileNameList = new TPanel(client);
    PanelFileNameList->setObjectName(QStringLiteral("PanelFileNameList"));
    PanelFileNameList->setFrameStyle(QFrame::Panel | QFrame::Raised);
    PanelFileNameList->setLineWidth(1);
    PanelFileNameList->resize(DesignClientWidth, FileListHeight);
    PanelFileNameList->SetCaption(QStringLiteral("格納されているファイル:"));
    // Top left keeps the caption in the strip above the memo, which covers the lower part of the
    // panel.
    PanelFileNameList->SetCaptionAlignment(Qt::AlignLeft | Qt::AlignTop);
    PanelFileNameList->setFont(DesignFont(12, true));
    SetFontColour(PanelFileNameList, clPurple);
    SetAlign(PanelFileNameList, TAlign::Bottom);

    MemoFileNameList = new TMemo(PanelFileNameList);
    MemoFileNameList->setObjectName(QStringLiteral("MemoFileNameList"));
    MemoFileNameList->setFont(DesignFont(11));
    MemoFileNameList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoFileNameList->setToolTip(QStringLiteral("ファイル名をダブルクリックするか、クリックして["
                                                "Space]キーを押せばプレビューを表示します。"));
    MemoFileNameList->resize(DesignClientWidth, MemoHeight);
    SetAlign(MemoFileNameList, TAlign::Bottom);
    connect(MemoFileNameList, &TMemo::DblClick, this, &TQuilletMainForm::MemoFileNameListDblClick);
    connect(MemoFileNameList, &TMemo::KeyDown, this, &TQuilletMainForm::MemoFileNameListKeyDown);

    // Last, so that the realignment it triggers finds both aligned panels.
    SetClientSize(DesignClientWidth, DesignClientHeight);
}

int TQuilletMainForm::ClientWidth() const {
    return centralWidget()->width();
}

int TQuilletMainForm::ClientHeight() const {
    return centralWidget()->height();
}

// Sizes the window so that the client area, without the menu bar, gets the given size. With a menu
// bar 25 high, 378 by 370 makes a window of 378 by 395.
void TQuilletMainForm::SetClientSize(int width, int height) {
    // In a window not shown yet the menu bar reports itself as not visible, though it will take up
    // room; its height is therefore left out only when the window is visible and the bar is not.
    const int menuHeight =
        menuBar()->isVisible() || !isVisible() ? menuBar()->sizeHint().height() : 0;
    resize(width, height + menuHeight);
    // Set directly, because the window's own layout may not run until it is shown; the client size
    // reads back correctly at once, and the children are then aligned to it.
    centralWidget()->resize(width, height);
    RealignChildren(centralWidget());
}

} // namespace quillet
