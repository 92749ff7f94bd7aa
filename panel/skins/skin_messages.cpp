#include "panel/skins/skin_messages.h"

#include <mutex>
#include <vector>

#include "platform/message_box.h"

namespace {

struct PendingBox {
    CString text;
    unsigned type;
};

std::vector<PendingBox>& Pending() {
    static std::vector<PendingBox> boxes;
    return boxes;
}

// Documents (and their skins) may load on several threads at once.
std::mutex& PendingLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

void QueueSkinMessage(const CString& text, unsigned type) {
    std::lock_guard<std::mutex> guard(PendingLock());
    std::vector<PendingBox>& boxes = Pending();
    if (boxes.size() >= kMaxPendingSkinMessages) return;
    boxes.push_back(PendingBox{text, type});
}

void ShowPendingSkinMessages() {
    // Taken first: a box shown may lead to more boxes, which wait for the
    // next call.
    std::vector<PendingBox> boxes;
    {
        std::lock_guard<std::mutex> guard(PendingLock());
        boxes.swap(Pending());
    }
    for (const PendingBox& b : boxes) AfxMessageBox(b.text, b.type);
}

size_t PendingSkinMessageCount() {
    std::lock_guard<std::mutex> guard(PendingLock());
    return Pending().size();
}
