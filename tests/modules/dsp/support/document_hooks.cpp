// The document side's module hooks and archive classes, installed before any
// test of this binary makes the process's module database: the module tests
// also play patch documents. Message boxes stay off the console.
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
