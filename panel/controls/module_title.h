// Labels that show parts of a module: CUGWndTitle, the title line of a
// module's box (caption colours in the structure view, a disabled mark at
// the right edge), and CPlugWnd, the label of one plug on a module's box in
// the structure view: coloured by datatype, a dash on the wire's side, the
// point where wires attach, and the plug's help text as its tooltip.
//
// User-interface thread only.
#pragma once

#include "panel/controls/text_label.h"

class CPlug2;

namespace panel {

class CUGWndTitle : public CMyTextLabel {
public:
    explicit CUGWndTitle(CUG* module);
    ~CUGWndTitle() override;

    void SetDisabledMark(bool on);
    void SetIconId(int id) { iconId_ = id; }

    // The caption colours, once open.
    void Open() override;
    void OnNotify(Notifier* subject, int id, void* arg) override;
    // At least 6 wide; a mark adds a small icon's width.
    SIZE GetPreferredSize() override;
    void Paint(CDC* dc) override;

private:
    int iconId_ = 0;
    CUG* titled_;
};

class CPlugWnd : public CMyTextLabel {
public:
    explicit CPlugWnd(CPlug2* plug);
    ~CPlugWnd() override;

    CPlug2* GetPlug() const { return plug_; }
    // Where a wire meets this label, in the label's coordinates.
    POINT GetConnectionPoint();
    // The connection point in the coordinates of the view that holds the
    // module's box, stored in the plug (which moves its wires).
    void UpdateConnectionPoint();
    void UpdateFromPlug();
    static void SetHighlighted(CPlugWnd* label);

    void Open() override;
    void OnNotify(Notifier* subject, int id, void* arg) override;
    void Paint(CDC* dc) override;
    CString GetToolTipText() override;

private:
    CPlug2* plug_;
};

// The tooltip of a help text: its first sentence without the full stop
// (a text starting with "." is shown whole).
CString FirstSentence(const CString& help);

}  // namespace panel
