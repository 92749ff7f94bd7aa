/*
 * Forwards each request to the container and answers null for a null container, so callers need no
 * test of their own.
 */
#include "engine/container_seams.h"

#include "engine/ug_container.h"

// The implicit upcast needs the full class definition and turns null into null.
ug_base* ContainerAsModule(ug_container* c) { return c; }

ug_base* ContainerCreateAutoAdder(ug_container* c, int32_t datatype) {
    return c != nullptr ? c->CreateAutoAdder(datatype) : nullptr;
}

ug_base* ContainerGetIoModule(ug_container* c) { return c != nullptr ? c->GetIoModule() : nullptr; }

ug_base* ContainerGetPatchParamSetter(ug_container* c) {
    return c != nullptr ? c->GetPatchParamSetter() : nullptr;
}

dsp_patch_manager* ContainerForwardToContainer(ug_container* c) {
    return c != nullptr ? c->ForwardToContainer() : nullptr;
}

Voice* ContainerGetVoice(ug_container* c, int32_t index) {
    // The qualified name picks the version in VoiceList, even where the container declares its
    // own.
    return c != nullptr ? c->VoiceList::GetVoice(index) : nullptr;
}
