#include "params/patch_parameter_plug.h"

#include "platform/archive.h"
#include "platform/exceptions.h"

namespace {

// The archive name of the document's plug class.
constexpr const char* kPlugClassName = "CPlug2";

// Stands in for the plug class while none is registered: no class derives
// from it, so every reference but null is refused before anything is made.
const CRuntimeClass kNoPlugClass{"PatchParameterPlug", NOT_SERIALIZABLE_SCHEMA, nullptr, &CObject::classCObject};

}  // namespace

PatchParameterPlug* LoadPatchParameterPlug(CArchive& ar) {
    const CRuntimeClass* plugClass = CRuntimeClass::FromName(kPlugClassName);
    CObject* object = ar.ReadObject(plugClass ? plugClass : &kNoPlugClass);
    if (!object) return nullptr;
    auto* plug = dynamic_cast<PatchParameterPlug*>(object);
    // A registered "CPlug2" that is not the document's plug class.
    if (!plug) ar.Fail(CArchiveException::badClass, "patch parameter plug of the wrong class");
    return plug;
}

void StorePatchParameterPlug(CArchive& ar, PatchParameterPlug* plug) {
    ar << static_cast<const CObject*>(plug ? plug->GetPlugObject() : nullptr);
}
