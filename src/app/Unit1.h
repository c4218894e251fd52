#pragma once
// The main window: the program's state as fields, its operations as methods.
// The methods are defined by subsystem in the files under src/.

#include <QMainWindow>
#include <QString>
#include <array>
#include <functional>

#include "app/VersionProbe.h"
#include "platform/Controls.h"
#include "platform/Memo.h"
#include "platform/RichEdit.h"
#include "platform/ShellWindows.h"
#include "platform/WebBrowser.h"
#include "platform/WorkHomeClaim.h"
#include "platform/X11Windows.h"
#include "preview/FolderList.h"
#include "preview/PaintHold.h"
#include "preview/PreviewRows.h"

class QAction;
class QLineEdit;
class QMenu;

namespace quillet {

class TVersionForm;
class TAbArchive;
class TAbUnZipper;
class TAbCabExtractor;
class TplArchiever;
class TplArchieverLZH;
class TplArchiever7ZIP;

// The failure box's text; its hint depends on whether a desktop shortcut exists.
QString PreviewFailureText(bool createShortcutEnabled);

class TQuilletMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TQuilletMainForm(QWidget* parent = nullptr,
                              OsVersionQuery osVersions = ReadOsVersions);
    ~TQuilletMainForm() override;

    // Designed controls.
    TPanel* Panel1 = nullptr;
    TLabel* Label1 = nullptr;
    TImage* ImgIcon = nullptr;
    QLineEdit* EditReceve = nullptr;
    TPanel* PanelFileNameList = nullptr;
    TMemo* MemoFileNameList = nullptr;
    QMenu* MenuSet = nullptr;
    QAction* MenuStartup = nullptr;
    QAction* MenuCreateShortcut = nullptr;
    QAction* MenuNoPreviewByKey = nullptr;
    QAction* MenuRun = nullptr;
    QMenu* MenuHelp = nullptr;
    QAction* MenuShowHelp = nullptr;
    QAction* MenuVersion = nullptr;
    // Slot 0 as designed.
    TImage* ImgPreview = nullptr;
    TRichEdit* RichEditPreview = nullptr;
    TPanel* PanelPreview = nullptr;
    TWebBrowser* WebBrowserPreview = nullptr;
    TPanel* PanelForDir = nullptr;
    TLabel* LblForDir = nullptr;
    TImage* ImgIconForDir = nullptr;
    TButton* BtnPlay = nullptr;

    // The preview slots.
    std::array<TImage*, 4> AImgPreview{};
    std::array<TRichEdit*, 4> ARichEditPreview{};
    std::array<TPanel*, 4> APanelPreview{};
    std::array<TWebBrowser*, 4> AWebBrowserPreview{};
    std::array<TPanel*, 4> APanelForDir{};
    std::array<TLabel*, 4> ALblForDir{};
    std::array<TImage*, 4> AImgIconForDir{};
    std::array<TButton*, 4> ABtnPlay{};

    bool IsStart = false;
    QString DeskTopFoldaName;
    QString SelectedItem;
    std::array<QString, 4> ShowingPictureFile;
    bool PreviewShowing = false;
    // True while the previewer door holds its names on the session bus.
    bool PreviewerDoorOpen = false;
    QString WavExeFile;
    QString AviExeFile;
    WindowId MediaPlayerHWND = 0;
    bool IsMediaPlayerShowing = false;
    std::array<QString, 4> SVFileName;
    bool IsMinimized = false;
    bool IsWin10 = false;
    bool FormResizing = false;
    bool Is4FilesShowing = false;
    QString ExtractToDir;
    // The archive pack's components and the archiver adapters that listed the
    // archive shown; the member preview extracts through them.
    TAbUnZipper* AbUnZipper1 = nullptr;
    TAbCabExtractor* AbCabExtractor1 = nullptr;
    TplArchieverLZH* LLhaArch = nullptr;
    TplArchiever7ZIP* L7ZipArch = nullptr;
    QString StartupLinkFilePath;
    QString Folda;
    QString DataFolda;

    // The window in front and the reading of the shell's selection; tests set their own.
    std::function<WindowId()> GetForegroundWindow = ForegroundWindow;
    ShellSelectionReader ReadShellSelection = quillet::ReadShellSelection;

    // The first command-line argument, handled on the first idle event.
    QString FirstArgument;
    // The activation token that came with the last hand-off: on a compositor that
    // asks for one, the window comes to the front with it once.
    QByteArray HandOffActivationToken;
    // The about window, created with the main window at start-up.
    TVersionForm* VersionForm = nullptr;

    // Client area below the menu bar.
    int ClientWidth() const;
    int ClientHeight() const;
    void SetClientSize(int width, int height);

    // Life cycle.
    void FormCreate();
    void DetectWindowsVersion();
    void FormShow();
    void ApplicationEvents1Idle();
    void EditReceveChange();
    // A path handed over by a second instance: the receiver's text is set and its
    // change handler runs; an error is shown like any handler's.
    void ReceiveHandOff(const QString& text);
    void FormCloseQuery();
    void FormClose();
    void FormDestroy();
    void ActivateMainWindow();
    void MenuVersionClick();
    // config.ini in the data folder.
    QString ConfigFile() const;

    // Dispatcher.
    void PreviewPath(const QString& path);
    void ShowFilePreview(const QString& path, int slot, bool keepFileList);

    // Slots.
    void BuildSlots();
    void PlaceInSlot(QWidget* control, int slot);
    void HideAllPreviews();
    void ShowCannotPreview(const QString& text);
    void CloseMediaPlayer();
    void ShowButtonCard(const QString& path, int slot);
    void SlotButtonClick(TButton* sender);

    // Pictures.
    void ShowPicturePreview(const QString& path, int slot);
    void LoadPicture(int slot, const QString& path);

    // Text, CSV, INI and rich text files.
    void ShowTextPreview(const QString& path, int slot);
    // The slot's text view cleared and placed (the clearing step first for
    // slots -1 and 0), and shown with its file.
    TRichEdit* PrepareTextView(int slot, bool plainText);
    void ShowTextView(TRichEdit* edit, const QString& path, int slot);

    // Documents and other files as text, through the converter beside the program.
    void ShowConvertedPreview(const QString& path, int slot);
    void ShowConversionFailure(const QString& path, int slot);
    QString ConverterOutputFile() const;

    // Sound and video, played by the media player.
    void PlayMedia(const QString& path, int slot);

    // HTML and PDF documents.
    void ShowWebPreview(const QString& path, int slot);

    // Archives: listing, the work folder, members.
    void ShowArchivePreview(const QString& path, PreviewRow row);
    bool ListWithUnzipper(TAbUnZipper* unzipper, const QString& path, const QString& base,
                          const QString& password);
    void PrepareWorkFolder();
    int CountPreviewableExtracted() const;
    void ShowExtractedFiles(const QString& archive);
    void RemoveWorkFolder();
    // Holds the work home while the window lives; what an instance that was
    // killed left there goes first, when no other instance works there.
    void ClaimWorkHome();
    QString WorkFolder() const;
    QString WorkHome() const;

    // The file list below the preview area.
    void MemoFileNameListDblClick();
    void MemoFileNameListKeyDown(int key, Qt::KeyboardModifiers shift);

    // [Space] pressed anywhere, and the selection it previews.
    void InstallKeyboardHook();
    void RemoveKeyboardHook();
    void WMQuickPreview(unsigned wParam, unsigned lParam);
    void PreviewShellSelection();
    void PreviewShellSelectionOnce();
    void ReportPreviewFailure();

    // Menu commands.
    void MenuStartupClick();
    void MenuCreateShortcutClick();
    void MenuNoPreviewByKeyClick();
    void MenuRunClick();
    void MenuShowHelpClick();

    // Information card in a quarter.
    void ShowInfoCard(const QString& path, int slot);

    // The usage hint that Label1 shows while nothing is previewed.
    void BuildUsageHint();
    // Label1 over Panel1's width, centred in it.
    void CenterLabel1();

    // The previewer door: a file manager asks for a preview, or withdraws it.
    void PreviewerShowFile(const QString& path, bool closeIfShown);
    void PreviewerClose();
    // Visible, not minimised and the display's foreground window.
    bool IsShowingInFront() const;

    // True once pictures and documents of the current preview have finished loading.
    bool IsPreviewSettled() const;

    void FormResize();

signals:
    // A resize event has placed the previews for the window's new size.
    void LaidOut();

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildDesignedControls();
    void BuildMenu();
    void ConnectMenu();
    void WarnAboutMissingPlayers();
    void LoadSettings();
    void FindShortcutStates();
    void DoPreviewPath(const QString& path);
    void ShowSingleCard(const QString& path);
    void ShowQuarterCard(const QString& path, int slot);
    void PresentRow(PreviewRow row, const QString& path, int slot);
    void ShowFolderPreview(const QString& folder);
    void ShowOneFolderFile(const FolderFile& file);
    void ShowFolderQuarters(const std::vector<FolderFile>& files);
    void ShowShortcutInQuarter(const QString& shortcut, int slot);
    void PreviewFolderMember(const QString& path, const QString& name);
    void PreviewArchiveMember(int backEnd, const QString& line, const QString& name);
    bool ExtractArchiveMember(int backEnd, int number, const QString& name);
    void RemoveExtractedCopy(const QString& target);
    QString StoredNameOfLine(int index, const QString& shown) const;
    void ShowArchiveFailure(const QString& path);
    void ListPackItems(const TAbArchive& archive);
    bool ListWithCabExtractor(const QString& path);
    bool ListWithArchiever(const QString& path, PreviewRow row);
    TplArchiever* ArchieverFor(PreviewRow row);
    void PreviewShortcutMember(const QString& shortcut);
    void UpdateUsageHint(bool adviseShortcut);
    void ShowWebDocumentInSlot(int slot);
    WindowId AwaitPlayerWindow(qint64 pid);
    void PlacePlayerWindow(WindowId window);
    void ReportPlayFailure(const QString& path, int slot);
    void ClearingStep();
    // Holds the preview area's painting from the clearing step until the new
    // content is placed.
    [[nodiscard]] PaintHold::Scope HoldPreviewArea();
    void BlankWebView(TWebBrowser* view);
    void WaitForWebView(const TWebBrowser* view, int timeoutMs, int stepMs);
    void CenterOnScreen();

    OsVersionQuery osVersions_;
    bool shownOnce_ = false;
    bool previewBuilding_ = false;
    // Marks a preview being built while it lives.
    class BuildScope {
    public:
        explicit BuildScope(TQuilletMainForm* form);
        ~BuildScope();
        BuildScope(const BuildScope&) = delete;
        BuildScope& operator=(const BuildScope&) = delete;

    private:
        TQuilletMainForm* form_;
    };
    QString pendingPreview_;
    bool hasPendingPreview_ = false;
    PaintHold previewHold_;
    bool selectionReading_ = false;
    bool selectionWanted_ = false; // a [Space] came while the selection was read
    // The paths behind the lines of a folder's file list, by line number: a line
    // shows a name as text, the path keeps its exact bytes.
    std::vector<QString> listedPaths_;
    // The stored names behind an archive's list lines, line by line.
    std::vector<QString> archiveNames_;
    // The file the previewer door last asked for.
    QString previewerPath_;
    WorkHomeClaim workHomeClaim_;
};

} // namespace quillet
