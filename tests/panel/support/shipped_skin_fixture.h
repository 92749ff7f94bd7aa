// A test with the repository's "default" skin loaded from its folder, and
// the skin manager put back as it was afterwards.
#pragma once

#include <gtest/gtest.h>

#include "panel/skins/skin_manager.h"
#include "panel/skins/skin_messages.h"
#include "platform/cstring.h"
#include "support/skin_test_support.h"

namespace skintest {

class ShippedSkinTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallSkinServices();
        saved_ = GetSkinManager().GetSkinsFolder();
        GetSkinManager().Reset();
        GetSkinManager().SetSkinsFolder(RepositorySkinsFolder());
        skin = GetSkinManager().FindSkin("default");
        ASSERT_NE(skin, nullptr);
    }
    void TearDown() override {
        ShowPendingSkinMessages();
        GetSkinManager().Reset();
        GetSkinManager().SetSkinsFolder(saved_);
    }
    SkinInfo* skin = nullptr;
    CString saved_;
};

}  // namespace skintest
