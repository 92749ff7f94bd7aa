/*
 * Gives the control tests their parameter iteration and their animated images on disk. An owner
 * module hands out an iterator over its parameter list, and WriteStrip stacks solid frames into
 * one PNG with a description file beside it.
 */
#include "bmp_ctrl_support.h"

namespace bmptest {

namespace {

class ListIterator : public GenericIterator<generic_parameter> {
public:
    // Takes its own copy of the pointer list, so later changes to the module's list do not disturb
    // a running iteration; the parameters themselves are not owned.
    explicit ListIterator(std::vector<generic_parameter*> items) : items_(std::move(items)) {}
    void First() override { i_ = 0; }
    void Next() override {
        if (i_ < items_.size()) ++i_;
    }
    bool IsDone() override { return i_ >= items_.size(); }
    generic_parameter* Current() override { return IsDone() ? nullptr : items_[i_]; }

private:
    std::vector<generic_parameter*> items_;
    size_t i_ = 0;
};

}  // namespace

std::unique_ptr<GenericIterator<generic_parameter>> OwnerModule::CreateParameterIterator() {
    return std::make_unique<ListIterator>(parameters);
}

void WriteStrip(const skintest::ScratchFolder& folder, const std::string& skin, const std::string& name, int w,
                int h, int frames, const std::vector<uint32_t>& colours, const std::vector<std::string>& description) {
    // One tall image, frames from the top: with h = 4, row 1 of frame 2 is image row 9.
    std::vector<uint32_t> px(size_t(w) * size_t(h) * size_t(frames));
    for (int f = 0; f < frames; ++f)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) px[size_t((f * h + y) * w + x)] = colours[size_t(f) % colours.size()];
    folder.Write(skin + "/" + name + ".png", skintest::ColourPng(w, h * frames, px));
    std::string text;
    for (const std::string& line : description) text += line + "\r\n";
    folder.Write(skin + "/" + name + ".txt", text);
}

}  // namespace bmptest
