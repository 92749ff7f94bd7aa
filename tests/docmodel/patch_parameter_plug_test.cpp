// The plug reference of a patch parameter in a document: it must name a
// plug of the document tree; a reference to any other object refuses the
// document with the archive's bad-class error, whether the object first
// appears there or was read before.

#include "docmodel/doc_context.h"
#include "docmodel/document_classes.h"
#include "docmodel/ug.h"
#include "params/patch_manager.h"
#include "platform/exceptions.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/doc_writer_core.h"
#include "tests/support/doc_writer_patch.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class PatchParameterPlugReference : public ::testing::Test {
protected:
    void SetUp() override {
        InstallDocumentModuleHooks();
        RegisterDocumentClasses();
    }
};

// The archive error of reading the objects in order under a load context;
// -1 when every one is read.
int ReadAll(const std::vector<uint8_t>& bytes, int count) {
    ArchiveReader reader(bytes);
    DocumentLoadContext context(kCurrentDocumentVersion);
    context.AttachTo(reader.ar());
    try {
        for (int i = 0; i < count; ++i) (void)reader.ar().ReadObject(nullptr);
    } catch (const CArchiveException& e) {
        return e.m_cause;
    }
    return -1;
}

TEST_F(PatchParameterPlugReference, AReferenceToAnObjectThatIsNoPlugIsRefused) {
    struct Case {
        const char* name;
        bool moduleFirst;  // the module is read before the manager (a back reference)
    };
    for (const Case& c : {Case{"first appearance", false}, Case{"back reference", true}}) {
        docwriter::WModule module;
        module.m.docOb.typeId = "FloatToVolts";
        module.m.title = "Scaler";
        docwriter::PatchParameterFields parameter;
        parameter.handle = 0;
        parameter.plugRecord = &module;
        parameter.values = docwriter::PatchValues::Repeat(6, 0.25, 128);
        docwriter::PatchManagerFields fields;
        fields.parameters = {parameter};
        docwriter::WPatchManager manager(fields);
        const std::vector<uint8_t> bytes =
            c.moduleFirst ? docwriter::WriteAll({&module, &manager}, kCurrentDocumentVersion)
                          : docwriter::WriteAll({&manager}, kCurrentDocumentVersion);
        EXPECT_EQ(ReadAll(bytes, c.moduleFirst ? 2 : 1), CArchiveException::badClass) << c.name;
    }
}

}  // namespace
