// Process-wide set-up that every instance's start-up asks for: done once,
// whichever thread comes first, and only read afterwards, so that instances
// started on several threads at once cannot disturb each other.
#include "docmodel/module_database.h"
#include "docmodel/ug.h"
#include "platform/file_system.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kThreads = 8;

// Runs body(i) on kThreads threads released together.
template <typename Body>
void OnThreadsAtOnce(Body body) {
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            ready.fetch_add(1);
            while (ready.load() < kThreads) std::this_thread::yield();
            body(i);
        });
    }
    for (std::thread& thread : threads) thread.join();
}

TEST(ProcessSetUp, FileTypesAreFilledOnceWhateverThreadsAskAtOnce) {
    SetOwnModulePathForTesting("/x/Plugins/Organ.so");
    ModuleDatabase db;
    std::vector<std::string> seen(kThreads);
    OnThreadsAtOnce([&](int i) {
        db.InitFileTypes();
        seen[size_t(i)] = db.FindFileType("WAV")->folder.GetString() + std::string("|") +
                          db.GetFileType(2).description.GetString();
    });
    for (const std::string& s : seen) EXPECT_EQ(s, "\\x\\Plugins\\Organ\\|Wavequill Files");

    // Filled once: a later start-up leaves the table as the first made it.
    SetOwnModulePathForTesting("/y/Other.so");
    db.InitFileTypes();
    EXPECT_EQ(db.GetFileType(1).folder, "\\x\\Plugins\\Organ\\");
    SetOwnModulePathForTesting("");
}

UPlug* FakeGetPlug(ug_base*, int32_t) { return nullptr; }
void FakeClearLink(ug_base*) {}

TEST(ProcessSetUp, InstallingTheSameTwinServicesAgainDisturbsNoReader) {
    const UgTwinServices saved = GetUgTwinServices();
    UgTwinServices services;
    services.getPlug = &FakeGetPlug;
    services.clearModuleLink = &FakeClearLink;
    SetUgTwinServices(services);
    // Half the threads install the same operations again (each instance's
    // start-up), the other half use them (another instance's engine).
    std::atomic<int> wrong{0};
    OnThreadsAtOnce([&](int i) {
        for (int n = 0; n < 200; ++n) {
            if (i % 2) {
                SetUgTwinServices(services);
            } else if (GetUgTwinServices().getPlug != &FakeGetPlug ||
                       GetUgTwinServices().clearModuleLink != &FakeClearLink) {
                wrong.fetch_add(1);
            }
        }
    });
    EXPECT_EQ(wrong.load(), 0);
    SetUgTwinServices(saved);
}

}  // namespace
