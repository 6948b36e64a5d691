// The layers list: a header with the three column icons over a scrolling list of rows, one per
// shape of the page (row i stands for shape i). A row shows an icon, the elided caption and
// three toggles (visible, move-locked, locked); clicks select rows (Shift adds or removes one),
// and the toggles fire their row's events. The list knows no document: the main window builds
// it and applies what the rows say.
#pragma once

#include <QFrame>
#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace plakora {

class TLayers;

// The program's small pictures of the list: "BBEYE", "BBDELETE", "BBLOCK", "BBWHITEDOT",
// "BBBLACKDOT", "BBRECT" (16 x 16).
QImage LayerIconImage(const QString& Name);

class TLayerComponent : public QFrame
{
public:
    explicit TLayerComponent(QWidget* Parent = nullptr);

    TLayers* Layers() const { return FLayers; }
    bool Visibility() const { return FVisibility; }
    void SetVisibility(bool V);
    bool Locked() const { return FLocked; }
    void SetLocked(bool V);
    bool Outlined() const { return FOutlined; }
    void SetOutlined(bool V);
    bool Selected() const { return FSelected; }
    void SetSelected(bool V);
    uint32_t OutlineColor() const { return FOutlineColor; }
    void SetOutlineColor(uint32_t V);
    const QString& Caption() const { return FCaption; }
    void SetCaption(const QString& V);
    QImage Icon() const;
    // The top-left 32 x 32 pixels of the picture.
    void SetIcon(const QImage& Picture);
    // What the caption label shows (elided).
    QString ShownCaption() const;
    // The shape this row stands for (checked before a toggle acts on it).
    int32_t SessionRef = 0;

    std::function<void(TLayerComponent*)> OnLockedChanged;
    std::function<void(TLayerComponent*)> OnVisibilityChanged;
    std::function<void(TLayerComponent*)> OnOutlinedChanged;

    // A left click on the row (Shift held or not), and clicks on the three toggles.
    void RowMouseDown(bool Shift);
    void VisibleDotClick();
    void LockDotClick();
    void OutlineRectClick();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* Watched, QEvent* e) override;

private:
    friend class TLayers;
    void SetToggleIcons();
    void LayoutCaption();

    TLayers* FLayers = nullptr;
    bool FVisibility = true;
    bool FLocked = false;
    bool FOutlined = false;
    bool FSelected = false;
    QString FCaption;
    uint32_t FOutlineColor = 0;
    QWidget* Panel1 = nullptr;
    QLabel* FIcon = nullptr;
    QLabel* CaptionLabel = nullptr;
    QLabel* VisibleDot = nullptr;
    QLabel* OutlineRect = nullptr;
    QLabel* LockDot = nullptr;
};

using TLayerNode = TLayerComponent;

class TLayers : public QFrame
{
public:
    explicit TLayers(QWidget* Parent = nullptr);
    ~TLayers() override;

    int32_t Count() const { return int32_t(FLayerComponents.size()); }
    int32_t SelectionCount() const { return int32_t(FSelection.size()); }
    int32_t ItemIndex() const { return FSelection.empty() ? -1 : LastSelected; }
    TLayerComponent* Items(int32_t Index) const;
    int32_t IndexOf(const TLayerComponent* Row) const;

    void Add(TLayerComponent* Row);
    void Insert(int32_t Index, TLayerComponent* Row);
    void Delete(int32_t Index);
    void Clear();
    void Select(int32_t Index, bool AddToSelection);
    void Unselect(int32_t Index);
    void UnselectAll();
    void MultiSelect(int32_t Index);
    const std::vector<TLayerComponent*>& Selection() const { return FSelection; }

    std::function<void()> OnSelectionChanged;
    int32_t LastSelected = 0;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    friend class TLayerComponent;
    void Adopt(TLayerComponent* Row);
    void UpdateButtonsPanel();
    void Fire();

    std::vector<TLayerComponent*> FSelection;
    std::vector<TLayerComponent*> FLayerComponents;
    QWidget* ButtonsPanel = nullptr;
    QScrollArea* FScroll = nullptr;
    QWidget* content = nullptr;
    QVBoxLayout* FRowsLayout = nullptr;
    int32_t OutlineIndex = 0;
};

} // namespace plakora
