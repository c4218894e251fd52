/*
 * Reads the main window's controls as they stand and returns them as one JSON object.
 * FormStateJson builds the top level and calls SlotJson for each of the four preview slots, and
 * both lean on the small helpers for visibility and geometry. Messages and errors are handed in by
 * the caller, not read from the form. Since live widgets are read, the call belongs on the GUI
 * thread.
 */
#include "app/FormState.h"

#include "app/Unit1.h"
#include "platform/NativeNames.h"
#include "shell/Unit2.h"

#include <QAction>
#include <QJsonArray>
#include <QLabel>

namespace quillet {

namespace {

// Passed to Text() once per slot, so it applies to each slot by itself, not to the four together.
constexpr qsizetype MaxText = 4096;

// Order is x, y, width, height, with the position relative to the parent widget: a control at 10,
// 20 sized 300 by 200 gives [10, 20, 300, 200].
QJsonArray Geometry(const QWidget* w) {
    const QRect g = w->geometry();
    return {g.x(), g.y(), g.width(), g.height()};
}

// Visible as the control itself is set, whether or not its window is shown.
bool Shown(const QWidget* w) {
    return !w->isHidden();
}

// QAction keeps the mnemonic's ampersand in its text, so the caption carries it too.
QJsonObject Item(const QAction* a) {
    return {{"caption", a->text()}, {"enabled", a->isEnabled()}};
}

// The about window's link: what it shows and what a click opens.
QJsonObject AboutJson(const TVersionForm* about) {
    // Without an about window the key stays in the state, with an empty object as its value.
    if (about == nullptr)
        return {};
    return {
        {"LblURL", QJsonObject{{"text", about->LblURL->text()}, {"address", about->LinkAddress}}}};
}

// The index selects the same slot in all the parallel arrays and must be 0 to 3. Hidden controls
// are reported too, so "visible" has to be read before the rest: the resize layout parks a hidden
// web panel 5 pixels right of Panel1, at x = 605 for a width of 600.
QJsonObject SlotJson(const TQuilletMainForm& f, int i) {
    const TImage* img = f.AImgPreview[i];
    const TRichEdit* rich = f.ARichEditPreview[i];
    const TPanel* web = f.APanelPreview[i];
    const TPanel* card = f.APanelForDir[i];
    return {
        {"AImgPreview", QJsonObject{{"visible", Shown(img)},
                                    {"geometry", Geometry(img)},
                                    {"file", DisplayName(img->File())}}},
        {"ARichEditPreview", QJsonObject{{"visible", Shown(rich)},
                                         {"geometry", Geometry(rich)},
                                         {"plainText", rich->PlainText},
                                         {"richText", rich->ShowsRichText()},
                                         {"note", rich->Note()},
                                         {"text", rich->Text(MaxText)}}},
        {"APanelPreview", QJsonObject{{"visible", Shown(web)},
                                      {"geometry", Geometry(web)},
                                      {"url", f.AWebBrowserPreview[i]->LocationURL()}}},
        {"APanelForDir",
         QJsonObject{{"visible", Shown(card)},
                     {"geometry", Geometry(card)},
                     {"ALblForDir", QJsonObject{{"text", f.ALblForDir[i]->Caption()},
                                                {"geometry", Geometry(f.ALblForDir[i])}}},
                     {"AImgIconForDir", QJsonObject{{"visible", Shown(f.AImgIconForDir[i])},
                                                    {"geometry", Geometry(f.AImgIconForDir[i])}}},
                     {"ABtnPlay", QJsonObject{{"visible", Shown(f.ABtnPlay[i])},
                                              {"caption", f.ABtnPlay[i]->text()},
                                              {"geometry", Geometry(f.ABtnPlay[i])}}}}},
    };
}

QJsonArray MemoLines(const TMemo* memo) {
    return QJsonArray::fromStringList(memo->Lines());
}

} // namespace

// VersionForm is the one control pointer that may be null here; the others are dereferenced
// unchecked, so the form must be fully built.
QJsonObject FormStateJson(const TQuilletMainForm& f, const QList<ShownMessage>& messages,
                          const QStringList& errors) {
    // Appended in index order, so a place in the array is the slot number.
    QJsonArray slotList;
    for (int i = 0; i < 4; ++i)
        slotList.append(SlotJson(f, i));
    QJsonArray shown;
    for (const ShownMessage& m : messages)
        shown.append(
            QJsonObject{{"caption", m.caption}, {"text", m.text}, {"flags", int(m.flags)}});
    // QJsonObject sorts its keys, so the order written here does not reach the output. A maximised
    // window counts as "normal".
    return {
        {"caption", f.windowTitle()},
        {"SelectedItem", DisplayName(f.SelectedItem)},
        {"Is4FilesShowing", f.Is4FilesShowing},
        {"windowState", f.isMinimized() ? "minimized" : "normal"},
        {"clientSize", QJsonArray{f.ClientWidth(), f.ClientHeight()}},
        {"menu",
         QJsonObject{
             {"MenuStartup", Item(f.MenuStartup)},
             {"MenuCreateShortcut", QJsonObject{{"enabled", f.MenuCreateShortcut->isEnabled()}}},
             {"MenuNoPreviewByKey", QJsonObject{{"enabled", f.MenuNoPreviewByKey->isEnabled()},
                                                {"checked", f.MenuNoPreviewByKey->isChecked()}}},
             {"MenuRun", QJsonObject{{"enabled", f.MenuRun->isEnabled()}}}}},
        {"Label1", QJsonObject{{"visible", Shown(f.Label1)},
                               {"text", f.Label1->Caption()},
                               {"geometry", Geometry(f.Label1)}}},
        {"ImgIcon", QJsonObject{{"visible", Shown(f.ImgIcon)}, {"geometry", Geometry(f.ImgIcon)}}},
        {"Panel1", QJsonObject{{"geometry", Geometry(f.Panel1)}}},
        {"PanelFileNameList", QJsonObject{{"caption", f.PanelFileNameList->Caption()}}},
        {"MemoFileNameList", QJsonObject{{"lines", MemoLines(f.MemoFileNameList)}}},
        {"slots", slotList},
        {"VersionForm", AboutJson(f.VersionForm)},
        {"messages", shown},
        {"errors", QJsonArray::fromStringList(errors)},
    };
}

} // namespace quillet
