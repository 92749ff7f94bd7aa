// Ctl_Combo: the document side of the "List Entry" module. The user picks
// one entry of a list of choices and the module puts the entry's value out
// on its "Choice" plug. The list is not the module's own: it is the list of
// whatever input "Choice" is wired to ("<none>" while unwired).
//
// The stored int of each program is the selected entry's value (the number
// after "=" in the list text, or the implied running number), never its
// position; the normalised value the host and the rotary switch use is the
// position divided by (count - 1).
//
// The face is built through the installed ParamControlFactory in one of
// eight appearances (the "Appearance" plug): a drop-down list, stacks of
// LEDs or buttons, a selector with a step button, a rotary switch with or
// without labels around it, or a pair of arrow buttons. A build without
// the panel builds no face and still plays.
//
// The engine twin (ug_combobox) takes the list when the graph is built
// (its Open, on this thread) and the values through the control's "pval"
// messages: it never reads this object on the audio thread.
//
// User-interface thread only.
#pragma once

#include "docmodel/control.h"
#include "platform/cstring.h"

#include <cstdint>
#include <vector>

class CVisualOb;

class Ctl_Combo : public CControl {
    DECLARE_SERIAL(Ctl_Combo)

public:
    enum : int {
        AP_COMBO_BOX = 0,
        AP_LED_STACK = 1,
        AP_LABELED_LED_STACK = 2,
        AP_SELECTOR = 3,
        AP_BUTTON_STACK = 4,
        AP_ROTARY_SWITCH = 5,
        AP_ROTARY_NO_TEXT = 6,
        AP_UP_DOWN_SELECT = 7,
    };
    // Faces with a widget per entry show at most this many entries (a range
    // list may name millions).
    static constexpr int kMaxFaceEntries = 256;
    // The plug query by which a module downstream hands the control the
    // value its input should take.
    static constexpr int kQueryTakeValue = 47;
    // The label radius of the rotary switch, in pixels.
    static constexpr double kRotaryLabelRadius = 35.0;

    static CDocOb* Create(Module_Info* type);
    explicit Ctl_Combo(Module_Info* type = nullptr);

    // ---- CDocOb / CUG ----
    void Serialize(CArchive& ar) override;
    // The module's title and frame, then the face of the appearance.
    void PopulateVisual(CVisualOb* visual) override;
    // 27: the choices may have changed (a face with a widget per entry is
    // rebuilt, the drop-down refills itself); 47: the asking plug's value
    // becomes the selection. Any other code is returned unchanged.
    int QueryPlugProperty(CPlug2* plug, CPlug2* other, int code) override;

    // ---- generic_parameter ----
    // The list of the input "Choice" is wired to; "<none>" when unwired or
    // that list is empty.
    CString GetEnumList() override;
    bool CanBeAutomated() override { return true; }

    // The "Appearance" plug read as a base-10 integer; 0 when missing.
    virtual int GetAppearance();
    // Adds the face of the appearance to the module visual (appearances
    // outside 0..7 add nothing).
    void BuildFace(CVisualOb* visual, int appearance);

    struct Entry {
        int32_t value;
        CString text;
    };
    // The entries of the current list in list order (at most
    // kMaxFaceEntries).
    std::vector<Entry> GetFaceEntries();

private:
    // Appearances 5 and 6: the switch, and with labels its loose group of
    // labels and ticks.
    void BuildRotary(CVisualOb* visual, bool withLabels);
};

// The arithmetic of the rotary switch's labels and ticks: n entries in a
// label font of size h (pixels).
struct RotaryLayout {
    int n = 0;
    int k = 0;             // entries per column
    bool twoColumns = false;
    double h = 0.0;        // the label spacing
    double span = 0.0;     // half the height of a column of labels
    double radius = 0.0;   // the label radius R
    double a0 = 0.0;       // the first entry's angle (radians, 0 right, positive down)
    double step = 0.0;     // the angle between entries

    static RotaryLayout Compute(int n, double fontSize);
    // The label's centre height y and its distance x from the switch's
    // centre line for entry i (x negative on the left column).
    void LabelPoint(int i, double* x, double* y) const;
};

void RegisterListEntryClasses();
