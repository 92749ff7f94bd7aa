// Registration of the document tree's archive classes and of the module
// factories of the document classes.
//
// Archive classes are found by name only once registered (AfxRegisterClass):
// RegisterDocumentClasses registers every serialisable class a patch
// document may contain, one call per area. Call it before the first
// document is read; calling it again does nothing more.
//
// InstallDocumentModuleHooks installs the default document factory
// (CUG::Create) and the factory lookups of the document classes. It must run
// before the first GetModuleDatabase(): the database asks the factories while
// it fills, once. The plug-in calls it at start-up; tests call it from a
// gtest Environment.
#pragma once

#include "docmodel/interface_object.h"

// Every archive class of the document tree.
void RegisterDocumentClasses();
// The document objects, modules and plugs: CDocOb, CUG and the plug kinds.
void RegisterDocumentObjectClasses();

// The document side's module hooks (see above). Idempotent.
void InstallDocumentModuleHooks();
// The factory lookup of the module object's own types (module records whose
// document side is the generic module object).
void LookUpDocumentObjectFactories(const char* id, DocumentFactory* documentFactory, DspFactory* dspFactory);
