/*
 * Presents properties of document objects as parameters by translating between text and the
 * owner's own values. The first class chooses by kind between calls on its container and a shared
 * table of skin functions; the second forwards to the function objects its constructor stored.
 * Neither keeps a copy of the value, so each read asks the owner afresh. The skin table begins
 * empty, and until it is installed skin queries get fallback answers and skin writes have no
 * effect.
 */
#include "params/parameter_cug_xtra.h"

#include "params/program_container.h"
#include "docmodel/utilities.h"

#include <utility>

namespace {
// Its pointers start as null, so each one is tested before it is called.
SkinListServices g_skinServices;
}  // namespace

// The table is copied, so the caller's struct may go away, but the functions it points to must
// stay callable.
void SetSkinListServices(const SkinListServices& services) { g_skinServices = services; }
const SkinListServices& GetSkinListServices() { return g_skinServices; }

// ---------------------------------------------------------------------------
// parameter_cug_xtra

CString parameter_cug_xtra::GetName() {
    switch (kind_) {
        case kSkin: return "Skin";
        case kProgram: return "Program";
        case kProgramName: return "Program Name";
        default: return "error";
    }
}

int parameter_cug_xtra::GetDatatype() { return kind_ == kSkin ? DT_ENUM : DT_TEXT; }

CString parameter_cug_xtra::GetValueText() {
    switch (kind_) {
        case kSkin:
            // With either the service or the container absent the result is 0, which is also the
            // index of the first skin.
            return IntToText(g_skinServices.indexOfContainerSkin && container_
                                 ? g_skinServices.indexOfContainerSkin(container_)
                                 : 0);
        case kProgram: return IntToText(container_ ? container_->GetCurrentProgram() : 0);
        case kProgramName: return container_ ? container_->GetFxProgramName() : CString();
        default: return "error";
    }
}

void parameter_cug_xtra::SetValueText(const CString& text) {
    if (!container_) return;
    switch (kind_) {
        case kSkin:
            // The text is a position in the skin list, the form GetValueText returns, and not a
            // skin's name.
            if (g_skinServices.setContainerSkinByIndex)
                g_skinServices.setContainerSkinByIndex(container_, StringToLong(text.GetString(), 10));
            break;
        case kProgram: container_->SetProgram(StringToLong(text.GetString(), 10)); break;
        case kProgramName: container_->SetFxProgramName(text); break;
        default: break;
    }
}

CString parameter_cug_xtra::GetEnumList() {
    CString list;
    switch (kind_) {
        case kSkin: {
            const int32_t count = g_skinServices.count ? g_skinServices.count() : 0;
            for (int32_t i = 0; i < count && g_skinServices.name; ++i) {
                if (i > 0) list += ",";
                list += g_skinServices.name(i);
            }
            break;
        }
        case kProgramName:
            for (int program = 0; program < 128; ++program) {
                if (program > 0) list += ",";
                // Without a container the list still has 128 places, each with an empty name.
                list += container_ ? container_->GetProgramName(program) : CString();
                // The first entry alone carries a number: names A, B and C give "A=0,B,C".
                if (program == 0) list += "=0";
            }
            break;
        default:
            break;
    }
    return list;
}

int32_t parameter_cug_xtra::GetMaxValue() {
    switch (kind_) {
        // This is the highest index, not the count: five skins give 4, and an empty or absent list
        // gives -1.
        case kSkin: return (g_skinServices.count ? g_skinServices.count() : 0) - 1;
        case kProgram:
        case kProgramName: return 127;
        default: return 0;
    }
}

// ---------------------------------------------------------------------------
// parameter_cug_xtra2

parameter_cug_xtra2::parameter_cug_xtra2(CDocOb* owner, const CString& name, FloatSetter set, FloatGetter get)
    : floatSet_(std::move(set)), floatGet_(std::move(get)), owner_(owner), name_(name) {}

parameter_cug_xtra2::parameter_cug_xtra2(CDocOb* owner, const CString& name, IntSetter set, IntGetter get,
                                         const CString& fixedList)
    : intSet_(std::move(set)), intGet_(std::move(get)), owner_(owner), name_(name), fixedList_(fixedList) {}

parameter_cug_xtra2::parameter_cug_xtra2(CDocOb* owner, const CString& name, IntSetter set, IntGetter get,
                                         ListGetter list)
    : intSet_(std::move(set)), intGet_(std::move(get)), listGet_(std::move(list)), owner_(owner), name_(name) {}

parameter_cug_xtra2::parameter_cug_xtra2(CDocOb* owner, const CString& name, TextSetter set, TextGetter get,
                                         bool isFileName, const CString& fileType)
    : textSet_(std::move(set)),
      textGet_(std::move(get)),
      owner_(owner),
      name_(name),
      isFileName_(isFileName),
      fileType_(fileType) {}

CString parameter_cug_xtra2::GetValueText() {
    // Each constructor stores one kind of getter, so at most one of these tests succeeds.
    if (floatGet_) return FloatToText(floatGet_());
    if (textGet_) return textGet_();
    if (intGet_) return IntToText(intGet_());
    return CString();
}

void parameter_cug_xtra2::SetValueText(const CString& text) {
    if (floatSet_)
        floatSet_(float(StringToDouble(text.GetString())));
    else if (textGet_) {
        // The getter marks a text property; without a setter the text is dropped.
        if (textSet_) textSet_(text);
    } else if (intSet_)
        intSet_(StringToLong(text.GetString(), 10));
    // Sent after the setter has run, so a listener that reads back gets the owner's new value.
    NotifyValueChanged();
}

int parameter_cug_xtra2::GetDatatype() { return (!fixedList_.IsEmpty() || listGet_) ? DT_ENUM : DT_TEXT; }

// A list getter is asked on every call, so the list can change with the owner's state.
CString parameter_cug_xtra2::GetEnumList() { return listGet_ ? listGet_() : fixedList_; }
