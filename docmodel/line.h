// Wires, and the window-based panel objects of old documents.
//
// CLine2 joins an output plug of one module to an input plug of another
// inside one container. It is a document object in the container's child
// list (which owns it) and stands in the wire lists of both plugs (which do
// not). Its feedback mark is set on the wires of a feedback loop so that the
// structure view can show them.
//
// Old documents stored wires and panel groups as window-based panel objects
// (CGraphicObject and its kinds CLine and CPanelBox). They are read only to
// be converted by the container into CLine2 and CPanelBox2.
//
// Loading only (doc_ob.h). User-interface thread only.
#pragma once

#include "docmodel/doc_ob.h"
#include "platform/win_types.h"

#include <cstdint>

class CContainer;
class CPlug2;

// Document versions of the wire's layout.
enum : int32_t {
    kLineDocObVersion = 36,     // above: the CDocOb part
    kLineTypeFixVersion = 94811,  // below: a wire without type becomes "Line"
    kPlugWireListVersion = 36,  // from here the plugs list their wires
    kGraphicObjectFieldVersion = 8,  // from here the legacy panel object's int
};

// The legacy window-based panel object: an int (from version 8; -1 before),
// the old parent container (a reference, dropped) and a RECT.
class CGraphicObject : public CObject, public DocLoadTracked {
    DECLARE_SERIAL(CGraphicObject)

public:
    CGraphicObject() = default;
    void Serialize(CArchive& ar) override;

    int32_t GetField() const { return field_; }
    const RECT& GetWindowRect() const { return rect_; }

protected:
    void SerializeGraphicObject(CArchive& ar);

    int32_t field_ = -1;
    RECT rect_;
};

// The legacy wire: the panel object, then the two plugs.
class CLine : public CGraphicObject {
    DECLARE_SERIAL(CLine)

public:
    CLine() = default;
    void Serialize(CArchive& ar) override;

    CPlug2* GetFrom() const { return from_; }
    CPlug2* GetTo() const { return to_; }

private:
    CPlug2* from_ = nullptr;
    CPlug2* to_ = nullptr;
};

// The legacy panel group of documents below version 10: the panel object,
// then its caption.
class CPanelBox : public CGraphicObject {
    DECLARE_SERIAL(CPanelBox)

public:
    CPanelBox() = default;
    void Serialize(CArchive& ar) override;

    const CString& GetCaption() const { return caption_; }

private:
    CString caption_;
};

class CLine2 : public CDocOb {
    DECLARE_SERIAL(CLine2)

public:
    // Type "Line", no plugs, feedback 0, empty rectangle.
    CLine2();
    // The plugs of a legacy wire (not registered with them: no plug lists
    // a legacy wire, so the loader registers the converted one).
    explicit CLine2(const CLine& legacy);
    // a is the source when its direction is not DR_IN and b's is not DR_OUT,
    // else b; both plugs register the wire (CPlug2::AttachWire).
    CLine2(CPlug2* a, CPlug2* b);
    // Leaves the parent's list (16 to its listeners), the plugs' lists, and
    // tells both modules that their plugs lost a wire. While the wire
    // belongs to an uncommitted load it touches nothing.
    ~CLine2() override;

    // Above version 36 the CDocOb part; then the two plugs. Below version 37
    // the wire is also listed in the load's old wires.
    void Serialize(CArchive& ar) override;
    // Both plugs are there, distinct and owned by modules; from version 36
    // (where plugs list their wires) each lists this wire exactly once,
    // unless the wire was converted from a legacy one.
    bool CheckLoaded(CString& why) const override;

    // The panel makes the structure view's wire; the model makes none.
    CVisualOb* CreateVisual(int viewKind) override;
    // 256: the rectangle; others empty.
    RECT GetRect(int viewKind) override;
    // Stores a different rectangle for any kind, without notification.
    void SetRect(int viewKind, const RECT& rect) override;
    CString GetTitle() override { return "Line"; }
    void OnFeaturesChanged(int argument) override { (void)argument; }
    // The parent answers true, or the modules of both plugs are in the copy
    // selection.
    bool IsInCopySelection() override;

    // CPlug2::AttachWire on the source, then on the destination.
    void AttachToPlugs();
    // Clears the source link when it is that plug, else the destination's.
    void ForgetPlug(CPlug2* plug);
    // Feedback 1, then notifications 35 and 36.
    void MarkFeedback();
    // Stores the value and sends 35.
    void SetFeedback(int32_t value);

    CPlug2* GetFrom() const { return from_; }
    CPlug2* GetTo() const { return to_; }
    int32_t GetFeedback() const { return feedback_; }
    bool IsConvertedFromLegacy() const { return convertedFromLegacy_; }

private:
    void SetLineType();

    CPlug2* from_ = nullptr;
    CPlug2* to_ = nullptr;
    int32_t feedback_ = 0;
    RECT rect_;
    bool convertedFromLegacy_ = false;
};
