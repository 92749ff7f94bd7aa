#include "panel/skins/skin_messages.h"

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

}  // namespace

void QueueSkinMessage(const CString& text, unsigned type) {
    std::vector<PendingBox>& boxes = Pending();
    if (boxes.size() >= kMaxPendingSkinMessages) return;
    boxes.push_back(PendingBox{text, type});
}

void ShowPendingSkinMessages() {
    // Taken first: a box shown may lead to more boxes, which wait for the
    // next call.
    std::vector<PendingBox> boxes;
    boxes.swap(Pending());
    for (const PendingBox& b : boxes) AfxMessageBox(b.text, b.type);
}

size_t PendingSkinMessageCount() { return Pending().size(); }
