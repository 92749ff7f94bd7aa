// The document side's module hooks and archive classes, installed before any
// test of the binary makes the process's module database: its tests build
// engines from patch documents. Message boxes stay off the console. (Also
// compiled into the DSP module tests.)
#include "docmodel/document_classes.h"
#include "platform/message_box.h"

#include <gtest/gtest.h>

namespace {

class DocumentHooks : public ::testing::Environment {
public:
    void SetUp() override {
        InstallDocumentModuleHooks();
        RegisterDocumentClasses();
        DefaultMessageBoxSink().SetEcho(false);
    }
};

[[maybe_unused]] ::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new DocumentHooks);

}  // namespace
