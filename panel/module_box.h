// The structure of a patch: Ctl_Wnd, the box that shows one module (in the
// structure view with its title bar and plug labels, one per row), and
// CLineWnd, the wire between an output and an input plug, drawn as a
// polyline (MultiLine) in its datatype's colour and hit only near the line.
//
// User-interface thread only.
#pragma once

#include <vector>

#include "panel/paint_object.h"

class CLine2;

namespace panel {

class CGroup;

class MultiLine : public CPaintObject {
public:
    MultiLine();
    ~MultiLine() override;

    void SetFirstPoint(int32_t x, int32_t y);
    void AddPoint(int32_t x, int32_t y);
    // The rectangle becomes the points' bounding box grown by 3 pixels left
    // and right and 7 above and below; the points stay where they are in
    // the parent.
    void FitToPoints();
    const std::vector<POINT>& Points() const { return points_; }
    void SetColour(COLORREF c) { colour_ = c; }
    void SetLineWidth(int w) { lineWidth_ = w; }
    int GetLineWidth() const { return lineWidth_; }

    void Open() override;
    void Paint(CDC* dc) override;
    bool ContainsPoint(POINT p) override;
    int GetLayer() override { return kLayerWire; }

protected:
    std::vector<POINT> points_;
    COLORREF colour_ = 0;
    int lineWidth_ = 1;
};

class CLineWnd : public MultiLine {
public:
    explicit CLineWnd(CLine2* wire);
    ~CLineWnd() override;

    CLine2* GetWire() const { return wire_; }
    // The polyline from the two plugs' attachment points.
    void RoutePoints();

    void Open() override;
    void Close() override;
    void OnNotify(Notifier* subject, int id, void* arg) override;
    void Paint(CDC* dc) override;
    bool IsSelected() override;
    void SetSelected(bool selected) override;
    void MoveBy(POINT delta) override { (void)delta; }

private:
    CLine2* wire_;
};

class Ctl_Wnd : public CBorder {
public:
    explicit Ctl_Wnd(CUG* module);
    ~Ctl_Wnd() override;

    CGroup* GetGroup() const { return group_; }
    void NotifyPlugWindows(int id, void* arg);

    // The inner group, then the module's title and plugs, sized to fit.
    void Open() override;
    // Closing deletes the owned inner group with the face in it; the next
    // Open builds both afresh.
    void Close() override;
    // One element per row of the inner group, in the order added.
    void AddChild(CVisualOb* child, bool atFront) override;
    void OnNotify(Notifier* subject, int id, void* arg) override;
    void SetRect(const RECT* r) override;
    void Paint(CDC* dc) override;
    CString GetToolTipText() override;
    void HandleLButtonDblClk(UINT flags, int x, int y) override;

private:
    CGroup* group_ = nullptr;  // owned through the border's slot
};

// Whether (px, py) lies within width / 2 (at least 1) of the segment.
bool HitTestThickSegment(double x1, double y1, double x2, double y2, double px, double py, int width);

// Installs the module boxes, their title and plug labels, and the wires
// into the document model.
void InstallStructureElements();

}  // namespace panel
