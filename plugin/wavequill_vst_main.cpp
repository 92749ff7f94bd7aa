// The exported entries of the plug-in shared object.
#include "platform/vst2_entry.h"
#include "plugin/wq_vst.h"

WQ_VST2_PLUGIN_ENTRY(CreateWavequillEffect)
