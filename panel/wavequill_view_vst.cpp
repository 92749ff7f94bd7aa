#include "panel/wavequill_view_vst.h"

CWavequillViewVST::~CWavequillViewVST() { Close(); }

bool CWavequillViewVST::SetFlags(uint32_t bits, bool on) {
    const uint32_t before = flags_;
    flags_ = on ? (flags_ | bits) : (flags_ & ~bits);
    return flags_ != before;
}

void CWavequillViewVST::Open() {
    if (open_) return;
    open_ = true;
    ++openCount_;
}

void CWavequillViewVST::Close() {
    if (!open_) return;
    open_ = false;
    parent_ = nullptr;
}
