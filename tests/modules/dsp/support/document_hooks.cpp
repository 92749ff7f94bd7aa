// The document side's module hooks and archive classes, installed before any
// test of this binary makes the process's module database: the module tests
// also play patch documents.
#include "docmodel/document_classes.h"

#include <gtest/gtest.h>

namespace {

class DocumentHooks : public ::testing::Environment {
public:
    void SetUp() override {
        InstallDocumentModuleHooks();
        RegisterDocumentClasses();
    }
};

[[maybe_unused]] ::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new DocumentHooks);

}  // namespace
