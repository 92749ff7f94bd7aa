// Layout groups: control_frame2, the frame around one module's panel face,
// sized around it; CGroup, a grid of (row, column) cells sized from the
// children's preferred sizes, spare space going to one stretch column and
// one stretch row; and GroupLoose, free placement at preferred sizes.
// Each passes the keyboard focus to its first (with Shift, last) child in
// tab order.
//
// User-interface thread only.
#pragma once

#include <list>
#include <vector>

#include "panel/my_view.h"
#include "panel/paint_object.h"

namespace panel {

class control_frame2 : public CPaintObject {
public:
    explicit control_frame2(CUG* module);

    CVisualOb* GetInner() const { return inner_; }

    std::unique_ptr<it_visual_ob> CreateChildIterator() override {
        return std::make_unique<it_visual_ob_single>(inner_, this);
    }
    void AdoptSelectedChildren(CVisualOb* from) override;
    void OnNotify(Notifier* subject, int id, void* arg) override;
    // Frames are not moved by dragging the selection.
    void MoveBy(POINT delta) override { (void)delta; }
    void Open() override;
    void SetRect(const RECT* r) override;
    SIZE GetPreferredSize() override;
    void AutoSize(CVisualOb* changedChild) override;
    void SetVisualFocus() override;
    void Paint(CDC* dc) override { (void)dc; }

    // Builds the face once (the module extends the frame), then fits it.
    void FitChild();

private:
    CVisualOb* inner_ = nullptr;
    bool extended_ = false;
};

class CGroup : public CPaintObject {
public:
    CGroup();
    ~CGroup() override;

    std::unique_ptr<it_visual_ob> CreateChildIterator() override {
        return std::make_unique<it_visual_ob_list>(children_);
    }
    void SetVisualFocus() override;
    // The grid layout (a move when the size is unchanged).
    void SetRect(const RECT* r) override;
    SIZE GetPreferredSize() override;
    // Grid lines through the middle of the gaps.
    void Paint(CDC* dc) override;
    // A child that leaves the group takes its grid item with it.
    void RemoveChild(CVisualOb* child) override;

    void AddChildAt(CVisualOb* element, int row, int column);
    void RemoveItem(CVisualOb* element);
    void SetSpacing(int columnGap, int rowGap) {
        columnGap_ = columnGap;
        rowGap_ = rowGap;
    }
    void SetGridLines(bool rows, bool columns) {
        rowLines_ = rows;
        columnLines_ = columns;
    }
    int NextRow() const { return maxRow_ + 1; }
    const std::vector<int>& ColumnWidths() const { return columnWidths_; }
    const std::vector<int>& RowHeights() const { return rowHeights_; }

private:
    struct GridItem {
        CVisualOb* element;
        int row;
        int column;
    };

    std::list<CVisualOb*> children_;
    int maxRow_ = -1;
    int rowGap_ = 4;
    int columnGap_ = 2;
    bool rowLines_ = false;
    bool columnLines_ = false;
    std::vector<GridItem> items_;
    std::vector<int> columnWidths_;
    std::vector<int> rowHeights_;
};

class GroupLoose : public CPaintObject {
public:
    GroupLoose() : CPaintObject(nullptr) {}

    std::unique_ptr<it_visual_ob> CreateChildIterator() override {
        return std::make_unique<it_visual_ob_list>(children_);
    }
    void SetVisualFocus() override;
    void SetRect(const RECT* r) override;
    SIZE GetPreferredSize() override;

    CVisualOb* AddChildAtBack(CVisualOb* element) {
        AddChild(element, false);
        return element;
    }
    // Moves the children so that the smallest left and top become 0.
    void NormalizeOrigin();

private:
    std::list<CVisualOb*> children_;
};

// A free-placement group of module frames on a container's panel: the
// children stay where their modules put them.
class control_group : public CMyView_base {
public:
    explicit control_group(CContainer* container);
    void SetVisualFocus() override;
    SIZE GetPreferredSize() override;
};

// A control_group whose size follows the union of its children and whose
// contents are shifted so that the top-left child sits at its origin: the
// panel of a container shown inside another container's panel.
class control_group_auto_size : public control_group {
public:
    explicit control_group_auto_size(CContainer* container);
    ~control_group_auto_size() override;

    POINT GetOrigin() const { return origin_; }

    void OnNotify(Notifier* subject, int id, void* arg) override;
    POINT GetScrollOffset() override { return origin_; }
    int GetViewType() override { return 128; }  // the panel view
    void Draw(CDC* dc) override;
    void Open() override;
    void InvalidateArea(RECT r) override;
    // The union of the children's rectangles (the origin follows it).
    SIZE GetPreferredSize() override;
    void AddChild(CVisualOb* child, bool atFront) override;
    void RemoveChild(CVisualOb* child) override;
    void Relayout();

private:
    void ListenTo(CVisualOb* child, bool on);
    POINT origin_{0, 0};
};

// The focus entry of the groups: gives the focus to the child with the
// smallest tab index of 0 or more (with Shift, the largest); false when
// there is none (the group then takes the focus itself).
bool EnterGroupFocus(CVisualOb* group, bool last);

}  // namespace panel
