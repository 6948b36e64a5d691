// The image open and save dialogs: Qt's own (non-native) file dialog with a preview pane on
// its right (the picture under the cursor decoded on a worker thread, a zoom list, a
// "Preview" switch and a button that shows the picture in a window of its own; a multi-frame
// file shows a thumbnail of each frame, to choose one or play them) and an
// information strip below (pixel size and frames, colours and bits, dpi, file and memory size,
// file type). The save dialog renames the typed name when the type changes and offers the
// chosen format's options ("Advanced..."), which a cancel sets back. With a file-dialog handler
// installed (FileDialogs.h) the dialogs ask it instead of showing themselves.
#pragma once

#include "ImagePreview.h"

#include "engine/model/dtpShellServices.h"

#include <QFileDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QTimer;

namespace plakora {

class TBitmap32;
class TFrameThumbView;

// The save options of the formats that have any.
struct TImageSaveParams
{
    int32_t JpegQuality = 90;   // 1..100
    int32_t PngCompression = 6; // 0..9
    bool TiffCompressed = true; // deflate or none
    bool operator==(const TImageSaveParams&) const = default;
};

// Writes Bitmap as the format of FileName's extension (JPEG, PNG, TIFF, BMP, HCK) with
// Params, through a temporary file that replaces the old one only when all is written.
// Raises std::runtime_error with a clear message (unknown extension, failed write).
void SaveImageFile(const TBitmap32& Bitmap, const QString& FileName,
                   const TImageSaveParams& Params = {});

struct TImageDialogRequest
{
    bool Save = false;
    QString Title;
    // "Description|masks|..."; empty: the built list of the dialog's kind.
    QString Filter;
    // 1-based; 0: the entry of FileName's extension.
    int32_t FilterIndex = 1;
    QString InitialDir;
    QString FileName;
    QString DefaultExt;
    // The preview pane (the save dialog may go without).
    bool ShowPreview = true;
    // Save: the "Advanced..." button edits these; a cancel sets them back.
    TImageSaveParams* Params = nullptr;
    bool ShowAdvanced = true;
    // Multi-frame files (GIF frames, TIFF pages) as a thumbnail per frame; with AlwaysAnimate
    // (which implies it) a GIF plays at once and the play button is hidden.
    bool ShowAllFrames = true;
    bool AlwaysAnimate = false;
    // After a choice: the frame chosen in the thumbnails (from 0; 0 for a single picture).
    int32_t SelectedFrame = 0;
};

// The dialog itself; ExecuteImageDialog is the usual way to show one.
class TImageFileDialog : public QFileDialog
{
public:
    TImageFileDialog(const TImageDialogRequest& Request, QWidget* Parent);
    ~TImageFileDialog() override;

    // The entry chosen now (1-based) and its first extension.
    int32_t CurrentFilterIndex() const;
    // The preview shown (for tests): the file it shows and its parameters.
    const QString& PreviewFile() const { return FPreviewFile; }
    const TImagePreview& Preview() const { return FPreview; }
    bool PreviewLoading() const;
    // The save options being edited (Advanced); they go back to the request on OK.
    TImageSaveParams& EditedParams() { return FParams; }
    // Opens the options of the chosen save format; false when it has none.
    bool ShowFormatOptions();
    // The format (its extension) of the file being saved: the extension typed in the name,
    // else the default one, else the chosen entry's first. While a save dialog shows it is
    // watched every 100 ms, so that typing another extension sets it and the "Advanced..."
    // button follows.
    const QString& SaveFormat() const { return FFormat; }
    // The zoom list: 0 fits the picture, else one of the percentages.
    void SetZoomIndex(int32_t Index);
    // The frame chosen in the thumbnails of a multi-frame file, from 0.
    int32_t SelectedFrame() const { return FSelectedFrame; }
    // Whether the thumbnails of a multi-frame file are shown.
    bool ShowingFrames() const;

    QLabel* ImageEnView1 = nullptr;
    QScrollArea* sbView = nullptr;
    TFrameThumbView* ImageEnMView1 = nullptr; // the thumbnails of a multi-frame file
    QComboBox* cbZoom = nullptr;
    QPushButton* btnPreview = nullptr;
    QPushButton* btnPlay = nullptr; // toggle: plays the frames
    QPushButton* btnAdvanced = nullptr;
    QCheckBox* chkPreview = nullptr;
    QProgressBar* pbLoading = nullptr;
    QLabel* lblPicture1 = nullptr; // pixel size and frames
    QLabel* lblPicture2 = nullptr; // colours and bits
    QLabel* lblPicture3 = nullptr; // dpi
    QLabel* lblInfo1 = nullptr;    // file type
    QLabel* lblInfo2 = nullptr;    // file and memory size

protected:
    // A double-click on the picture opens the preview window.
    bool eventFilter(QObject* Watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void SelectionChange(const QString& Path);
    void Loaded(const QString& Path, const TImagePreview& Result);
    void ShowPicture();
    void ShowFrames(const QString& Path, const TImagePreview& P);
    void ShowParameters(const TImagePreview& P);
    void FrameChosen(int32_t Index);
    void BlankViews();
    void ClearLabels();
    void TypeChange(const QString& NameFilter);
    void OpenPreviewWindow();
    QString FormatExtension() const;
    // The format of the file being saved now, and the Advanced button by it.
    void FormatCheck();

    QString FFilter;
    QStringList FQtFilters;
    bool FSave = false;
    TImageSaveParams FParams;
    QString FFormat;
    QTimer* FFormatWatch = nullptr;
    TImagePreviewLoader* FLoader = nullptr;
    QString FPreviewFile;
    TImagePreview FPreview;
    QString FRequested;
    bool FShowAllFrames = true;
    bool FAlwaysAnimate = false;
    int32_t FSelectedFrame = 0;
};

// Shows the dialog modally. Answers the chosen file (empty when cancelled) and sets the
// request's FilterIndex to the entry chosen; a save name without an extension gets the chosen
// entry's first one, and a cancel sets the request's Params back as they were.
QString ExecuteImageDialog(TImageDialogRequest& Request, QWidget* Parent);

// The picture a caller asks for (the contact panel's logo, for one): the open dialog with the
// built list of readable formats, starting in InitialDir. Empty when cancelled.
QString OpenImageFile(QWidget* Parent, const QString& InitialDir, const QString& Title = {});

// The save dialog for a picture without preview: the entry of FileName's extension proposed,
// the overwrite question asked. Empty when cancelled.
QString SaveImageFileName(QWidget* Parent, const QString& InitialDir, const QString& FileName,
                          TImageSaveParams* Params = nullptr);

// The save dialog of a page's image export, without preview: the types the export writes
// (PageExportImageFilter), Proposed's type chosen, its options through "Advanced..." when
// Params is given, the overwrite question asked. Empty when cancelled; a name without an
// extension gets the chosen type's.
QString SavePageImageFileName(QWidget* Parent, const QString& Title, const QString& Proposed,
                              TImageSaveParams* Params);

// The engine's image open dialog on the dialog above.
class TQtOpenImageDialog : public TOpenImageEnDialog
{
public:
    explicit TQtOpenImageDialog(QWidget* Parent = nullptr) : FParent(Parent) {}

protected:
    bool DoExecute() override;

private:
    QWidget* FParent;
};

} // namespace plakora
