// What the document fuzzers set up before their first input.
#pragma once

#include "docmodel/document_classes.h"
#include "platform/message_box.h"

// Answers every box at once without keeping it.
class SilentSink : public MessageBoxSink {
public:
    int Show(const CString&, unsigned type) override { return DefaultMessageBoxAnswer(type); }
};

// Boxes answered silently, the document side's module hooks installed and
// every document class registered, so that any class a document may name
// can be reached. Once per process, before the first input.
inline void SetUpDocumentReaders() {
    static SilentSink sink;
    SetMessageBoxSink(&sink);
    InstallDocumentModuleHooks();
    RegisterDocumentClasses();
}
