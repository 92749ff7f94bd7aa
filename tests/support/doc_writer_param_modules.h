// Test-side writer of documents that hold the patch-parameter modules and
// the MIDI Automator under their own archive classes, with the patch
// parameters of their parameter plugs. Like the other writers it uses none of
// the loading classes: plug positions, datatypes and classes are written as
// the module records give them.
#pragma once

#include "tests/support/doc_writer_container.h"

#include <cstdint>
#include <string>
#include <vector>

namespace docwriter {

// One patch-parameter module of such a document: its module type, the
// archive class its document half is stored under, and the value text its
// parameter plug (and every program of its patch parameter) holds.
struct ParamModuleSpec {
    std::string typeId;
    std::string className;
    std::string title;
    std::string valueText;
};

// Every patch-parameter module type that has a document class of its own,
// with a value each (the fuzz seeds and the loading tests share it). The
// list module's "List Out" is unwired, so its list is empty and its value 0.
std::vector<ParamModuleSpec> AllParamModuleSpecs();

// A whole document: root container "Main" with patch memory (programs
// "Init" and "Lead") holding the modules in order, each module's patch
// parameter under handles 0, 1, ... in that order, and, when asked, a "MIDI
// Automator" (class "CMidiAutomator") on channel -1.
std::vector<uint8_t> WriteParamModulesDocument(const std::vector<ParamModuleSpec>& modules,
                                               bool withAutomator = true);

}  // namespace docwriter
