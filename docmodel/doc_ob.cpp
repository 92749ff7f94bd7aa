/*
 * Gives the objects of the patch tree their default behaviour, most of it reached by walking up
 * parent_. Questions about the document or the patch manager climb one parent at a time until an
 * override answers or the chain ends in null, and the helpers here treat a null document as
 * nothing to do. Loading sets the module type through the module database but leaves parent_
 * alone, so an object must be given its parent before those questions can find an answer.
 * Selection changes go out through Notify, while the copy state is one pointer shared by the whole
 * tree.
 */
#include "docmodel/doc_ob.h"

#include "docmodel/container.h"
#include "docmodel/module_database.h"
#include "docmodel/module_info.h"
#include "params/parameter_iterators.h"
#include "platform/exceptions.h"

#include <cstdint>

IMPLEMENT_SERIAL(CDocOb, CObject, 1)

namespace {

// Not owned, and here it is compared by address without being dereferenced.
CContainer* g_copySourceContainer = nullptr;

CDocOb* AsDocOb(CContainer* container) { return container; }

}  // namespace

CDocOb::CDocOb(Module_Info* type) : type_(type) {}

CDocOb::~CDocOb() = default;

void CDocOb::Serialize(CArchive& ar) {
    // Opened before anything that can throw, so that a refusal further down leaves the object
    // tracked by its load.
    DocLoadScope scope(ar, this);
    RequireLoading(ar);
    const int32_t version = GetDocumentVersion(ar);
    // Up to version 7 no type is stored here, and type_ keeps what the object was created with.
    if (version > 7) {
        ModuleDatabase& database = GetModuleDatabase();
        // Versions 8 to 78 store the type as a number, later ones as a text id.
        if (version < 79) {
            int32_t legacyNumber = -1;
            ar >> legacyNumber;
            // A negative number means no type was stored. type_ stays as it was, and CheckLoaded
            // refuses the object if that is null.
            if (legacyNumber >= 0) {
                const CString id = database.GetIdByLegacyNumber(legacyNumber);
                // A number without an id and an id without a module both end as null here, so one
                // test refuses both.
                Module_Info* type = id.IsEmpty() ? nullptr : database.FindModule(id);
                if (!type) RefuseUnknownType(ar, CString(FormatC("number %d", int(legacyNumber))));
                type_ = type;
            }
        } else {
            CString id;
            ar >> id;
            Module_Info* type = database.FindModule(id);
            if (!type) RefuseUnknownType(ar, "\"" + id + "\"");
            type_ = type;
        }
    }
    if (version < 59) {
        // The old parent link; the parent links are rebuilt after loading.
        (void)ar.ReadObject(RUNTIME_CLASS(CContainer));
    }
}

void CDocOb::RefuseUnknownType(CArchive& ar, const CString& what) {
    const CString text = "The document is damaged: it names the module type " + what +
                         ", which this plug-in does not know.";
    // The text must be recorded first because Fail throws. The leading :: selects the free
    // function, since the inherited member of the same name takes no archive.
    if (DocumentLoadContext* context = ::GetLoadContext(ar)) context->SetFailureText(text);
    ar.Fail(CArchiveException::badClass, ("unknown module type " + what).GetString());
}

bool CDocOb::CheckLoaded(CString& why) const {
    if (type_) return true;
    why = CString(FormatC("The document is damaged: a %s object has no module type.",
                          GetRuntimeClass()->m_lpszClassName));
    return false;
}

bool CDocOb::HasPanelVisual() { return false; }

void CDocOb::Init(bool) {}

void CDocOb::SpareHook(int) {}

void CDocOb::SpareBroadcast(int) {}

DocumentHost* CDocOb::GetDocument() { return parent_ ? AsDocOb(parent_)->GetDocument() : nullptr; }

// A display name of "A > B" gives "mdl_A___B.htm", one underscore for each of the three replaced
// characters. Without a type the result is "mdl_.htm".
CString CDocOb::GetHelpFileName() const {
    CString name = type_ ? type_->GetDisplayName() : CString();
    name.Replace(" ", "_");
    name.Replace(">", "_");
    return "mdl_" + name + ".htm";
}

void CDocOb::ShowHelp() {
    if (DocumentHost* document = GetDocument()) document->ShowHelpFile(GetHelpFileName(), 0);
}

CString CDocOb::GetDescriptionText() {
    CString text = type_ ? type_->GetDisplayName() : CString();
    const CString title = GetTitle();
    // A title equal to the type name is not repeated. Type "Mixer" with the title "Bass" gives
    // "Mixer 'Bass'".
    if (title != text) text += " '" + title + "'";
    return text;
}

void CDocOb::ShowDescription() {
    const CString text = GetDescriptionText();
    if (DocumentHost* document = GetDocument()) document->RequestView(this, VIEW_DESCRIPTION, text, -1);
}

void CDocOb::OnCommand(int, int commandId) {
    if (commandId == ID_DOC_DESCRIBE)
        ShowDescription();
    else if (commandId == ID_DOC_HELP)
        ShowHelp();
}

RECT CDocOb::GetViewWindowRect(int) { return RECT{}; }

void CDocOb::SetViewWindowRect(int, int32_t, int32_t, int32_t, int32_t) {}

void CDocOb::DecorateView(CVisualOb*) {}

CVisualOb* CDocOb::CreateVisual(int) { return nullptr; }

void CDocOb::ExtendVisual(CVisualOb*) {}

void CDocOb::PopulateVisual(CVisualOb*) {}

void CDocOb::BuildContextMenu(CMenu*, int, int, int) {}

void CDocOb::Delete() {
    // Fetched first because the lookup goes through parent_, which need not survive RemoveChild.
    DocumentHost* document = GetDocument();
    if (parent_) parent_->RemoveChild(this);
    if (document) document->SetModifiedFlag(true);
    // Relies on RemoveChild letting go of the object without destroying it, and on the object
    // living on the heap. Callers must not touch it afterwards.
    delete this;
}

void CDocOb::Open() {}

void CDocOb::SetParent(CContainer* parent) { parent_ = parent; }

void CDocOb::SetParentRecursive(CContainer* parent) { SetParent(parent); }

RECT CDocOb::GetRect(int) { return RECT{}; }

void CDocOb::SetRect(int, const RECT&) {}

CString CDocOb::GetTitle() { return CString(); }

void CDocOb::SetTitle(const CString&) {}

bool CDocOb::OnIdle() { return false; }

void CDocOb::OnFeaturesChanged(int) {}

void CDocOb::DeselectOthers(bool, CDocOb*) {}

void CDocOb::SetSelected(bool selected, bool exclusive) {
    // Runs before the early return, so an exclusive request still clears the others when this
    // object is already selected.
    if (exclusive && parent_) AsDocOb(parent_)->DeselectOthers(false, this);
    if (selected_ == selected) return;
    selected_ = selected;
    // Sent after the flag is stored, so observers that ask IsSelected see the new state. The
    // pointer argument carries the number 1 or 0, not an address.
    Notify(kNotifySelectionChanged, reinterpret_cast<void*>(intptr_t(selected ? 1 : 0)));
}

int32_t CDocOb::GetTypeFlags() { return type_ ? type_->GetFlags() : 0; }

POINT CDocOb::GetScrollPosition(int) { return POINT{}; }

// True when this object or one of its ancestors is selected directly inside the container being
// copied. For a plug in a module in a selected container, the climb succeeds at that container.
// With no copy running the source is null and cannot match a parent.
bool CDocOb::IsInCopySelection() {
    if (!parent_) return false;
    if (selected_ && parent_ == g_copySourceContainer) return true;
    return AsDocOb(parent_)->IsInCopySelection();
}

CPatchManager* CDocOb::GetPatchManager() { return parent_ ? AsDocOb(parent_)->GetPatchManager() : nullptr; }

std::unique_ptr<GenericIterator<generic_parameter>> CDocOb::CreateParameterIterator() {
    // An empty iterator rather than null lets callers loop without a test.
    return std::make_unique<EmptyIterator<generic_parameter>>();
}

void CDocOb::SetDocumentModified() {
    if (DocumentHost* document = GetDocument()) document->SetModifiedFlag(true);
}

void CDocOb::RequestIdle() {
    if (DocumentHost* document = GetDocument()) document->AddIdleClient(this);
}

void CDocOb::CancelIdle() {
    if (DocumentHost* document = GetDocument()) document->RemoveIdleClient(this);
}

void CDocOb::MoveTo(int32_t x, int32_t y, int viewKind) {
    RECT r = GetRect(viewKind);
    // The size is taken before the corners are overwritten. Moving (10, 20, 110, 70) to (5, 5)
    // gives (5, 5, 105, 55).
    const int32_t width = r.right - r.left;
    const int32_t height = r.bottom - r.top;
    r.left = x;
    r.top = y;
    r.right = x + width;
    r.bottom = y + height;
    SetRect(viewKind, r);
}

// The walk starts at the parent, so an object is not its own descendant, and a null argument gives
// false.
bool CDocOb::IsDescendantOf(const CDocOb* object) const {
    // A parent chain is short; the bound only guards against a damaged one.
    int depth = 0;
    for (CContainer* p = parent_; p && depth < 100000; ++depth) {
        CDocOb* up = AsDocOb(p);
        if (up == object) return true;
        p = up->GetParent();
    }
    return false;
}

CDocOb* CDocOb::CreateByTypeId(const CString& typeId) { return GetModuleDatabase().CreateDocumentObject(typeId); }

CContainer* CDocOb::GetCopySourceContainer() { return g_copySourceContainer; }

void CDocOb::SetCopySourceContainer(CContainer* container) { g_copySourceContainer = container; }
