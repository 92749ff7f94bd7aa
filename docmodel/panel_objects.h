// The document objects that only shape a container's front panel and take
// no part in the signal graph: the panel group CPanelBox2 ("Panel Group"),
// a titled frame drawn around controls, and the portal CPortal ("Sub
// Panel"), an area of the panel that shows the panel of a sibling module (a
// sub-container or a hosted plug-in). Both are plain document objects: no
// plugs, no DSP twin. Their windows belong to the panel.
//
// Loading only (doc_ob.h). User-interface thread only.
#pragma once

#include "docmodel/doc_ob.h"
#include "platform/collections.h"
#include "platform/win_types.h"

#include <cstdint>
#include <vector>

class CUG;
class generic_parameter;

// Document versions of their layouts.
enum : int32_t {
    kPanelBoxDocObVersion = 40,    // above: the CDocOb part
    kPortalScrollModeVersion = 68,  // from here: the scroll-bar mode
};

// Portal scroll-bar modes; documents below version 68 get the portal's own
// sizing mode 3, which has no entry in the list.
enum : int32_t {
    PORTAL_SCROLL_AUTO = 0,
    PORTAL_SCROLL_NONE = 1,
    PORTAL_SCROLL_ENABLE = 2,
    PORTAL_SCROLL_OLD = 3,
};

class CPanelBox2 : public CDocOb {
    DECLARE_SERIAL(CPanelBox2)

public:
    // The document factory of "Panel Group".
    static CDocOb* Create(Module_Info* type);

    // Title "Group", panel rectangle {0, 0, 200, 150}, a "Title" parameter.
    explicit CPanelBox2(Module_Info* type = nullptr);
    ~CPanelBox2() override;

    // Up to version 40 the type becomes "Panel Group" and nothing is read
    // for it, above the CDocOb part; then the title and the rectangle.
    void Serialize(CArchive& ar) override;
    // The panel makes the group's frame; the model makes none.
    CVisualOb* CreateVisual(int viewKind) override;
    // 128: the panel rectangle; others empty.
    RECT GetRect(int viewKind) override;
    // 128 only: a different rectangle is stored and 35 sent with 128.
    void SetRect(int viewKind, const RECT& rect) override;
    CString GetTitle() override { return title_; }
    // Stores the title and sends notification 10.
    void SetTitle(const CString& title) override;
    // The "Title" parameter.
    std::unique_ptr<GenericIterator<generic_parameter>> CreateParameterIterator() override;

private:
    CString title_ = "Group";
    RECT panelRect_{0, 0, 200, 150};
    CList<generic_parameter*> parameters_;  // owned
};

class CPortal : public CDocOb {
    DECLARE_SERIAL(CPortal)

public:
    // The document factory of "Sub Panel".
    static CDocOb* Create(Module_Info* type);

    // No target, panel rectangle {0, 0, 200, 150}, mode 0, the parameters
    // "Sub Panel" and "Scroll Bars".
    explicit CPortal(Module_Info* type = nullptr);
    ~CPortal() override;

    // The CDocOb part, the target name, the rectangle, from version 68 the
    // scroll-bar mode (3 below).
    void Serialize(CArchive& ar) override;
    CVisualOb* CreateVisual(int viewKind) override;
    RECT GetRect(int viewKind) override;
    void SetRect(int viewKind, const RECT& rect) override;
    // The target name.
    CString GetTitle() override { return targetName_; }
    // "Sub Panel", then "Scroll Bars".
    std::unique_ptr<GenericIterator<generic_parameter>> CreateParameterIterator() override;

    int32_t GetScrollBarsMode() const { return scrollBarsMode_; }
    // Stores the mode, then 48 with the portal to its listeners and 14 with
    // the portal to the parent's.
    void SetScrollBarsMode(int32_t mode);
    // Null for an empty target name; else the first module child of the
    // parent that is a container or a hosted plug-in and whose title equals
    // the name byte-wise.
    CUG* FindTargetContainer();
    void NotifyChanged();

    // The "Sub Panel" list: "<none>", then "," and the title of every
    // possible target in child order. Entry i has the value i.
    CString BuildTargetList();
    // The value of the first entry whose text is the target name; 0 when
    // none is.
    int32_t GetTargetIndex();
    // Entry v's text becomes the target name (48 and 14 follow); a value
    // without an entry changes nothing.
    void SetTargetIndex(int32_t value);

    const CString& GetTargetName() const { return targetName_; }
    void SetTargetName(const CString& name) { targetName_ = name; }

private:
    // The entries of the list, "<none>" first.
    std::vector<CString> TargetEntries();

    CString targetName_;
    RECT panelRect_{0, 0, 200, 150};
    int32_t scrollBarsMode_ = PORTAL_SCROLL_AUTO;
    CList<generic_parameter*> parameters_;  // owned
    CString targetList_;
};

// A module that a portal can show: a container, or a hosted plug-in module
// (the class "Ctl_VST_Plugin", when that class is registered).
bool IsPortalTarget(CDocOb* object);
