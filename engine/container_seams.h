// The few things the module base and the master ask of a ug_container,
// kept in one place so that the rest of the core does not depend on the
// container's header. Graph build (user-interface thread) unless noted.
#pragma once

#include <cstdint>

class ug_base;
class ug_container;
class Voice;
class dsp_patch_manager;

// The container as a module (null for null).
ug_base* ContainerAsModule(ug_container* c);
// An automatic adder for the datatype; null when the container makes none.
ug_base* ContainerCreateAutoAdder(ug_container* c, int32_t datatype);
ug_base* ContainerGetIoModule(ug_container* c);
ug_base* ContainerGetPatchParamSetter(ug_container* c);
// Audio thread.
dsp_patch_manager* ContainerForwardToContainer(ug_container* c);
// Null for an index outside the voices.
Voice* ContainerGetVoice(ug_container* c, int32_t index);
