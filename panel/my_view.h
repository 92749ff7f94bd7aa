// The panel view of a container: CMyView_base is what the view shares with
// the layout groups (the container link, the child list, the reaction to
// the container's notifications); CMyView is the windowless element that
// shows one container in one view kind, with one element per child module
// over the skin's "background" image.
//
// The elements the view makes for its modules are owned (closing the view
// deletes them); opening it makes them again from the container.
//
// User-interface thread only.
#pragma once

#include <list>
#include <memory>

#include "panel/paint_object.h"
#include "platform/cstring.h"
#include "platform/gfx/bitmap.h"

class CContainer;
class CDocOb;

namespace panel {

// Menu command of the view's "About..." item.
constexpr int kAboutCommand = 34923;

// What the view needs of the application: the document's About text and
// the snap-to-grid option.
struct PanelViewOptions {
    CString aboutText;
    bool snapToGrid = false;
};

// A background image: the pixels and the image's mode (0: tiled, any
// other value: drawn once at the top-left corner).
struct BackgroundImage {
    CBitmap bitmap;
    int mode = 1;
};
// Looks up the image named "background" in a skin (with the skin's
// fallbacks); null when there is none. Installed by the skin code; until
// then views have no image and paint the window colour.
using BackgroundLoader = std::shared_ptr<const BackgroundImage> (*)(SkinInfo* skin);
void SetBackgroundLoader(BackgroundLoader loader);

class CMyView_base : public CPaintObject {
public:
    // Attaches to the container (may be null).
    explicit CMyView_base(CContainer* container);
    // Detaches from the container.
    ~CMyView_base() override;

    CContainer* GetContainer() const { return container_; }
    const std::list<CVisualOb*>& Children() const { return children_; }

    std::unique_ptr<it_visual_ob> CreateChildIterator() override {
        return std::make_unique<it_visual_ob_list>(children_);
    }
    int GetGridSize() override { return snapToGrid_ ? 8 : 1; }
    // Ends the focus chain: the child when it takes the focus, else the
    // view; the moved flag is always cleared.
    void OnChildButtonDown(CVisualOb* child, bool takeFocus) override;
    // Nothing: this system has no edit mode that selects by clicking.
    void OnChildButtonUp(CVisualOb* child) override { (void)child; }
    // Modules added (17), replaced (7), to rebuild (14); the skin (20).
    void OnNotify(Notifier* subject, int id, void* arg) override;

    void SetSnapToGrid(bool on) { snapToGrid_ = on; }

protected:
    // Makes, adds at the back, opens and constrains the element of the
    // module for the view's kind; nothing when the module has none.
    void AddModuleElement(CDocOb* module);
    CVisualOb* FindChildOf(const void* module);

private:
    // Forgets the container when it goes.
    void DropContainer();

    CContainer* container_;
    std::list<CVisualOb*> children_;
    bool snapToGrid_ = false;
};

class CMyView : public CMyView_base {
public:
    explicit CMyView(CContainer* container, int viewKind = 128, PanelViewOptions options = {});
    ~CMyView() override;

    SkinInfo* GetSkin() override;
    bool AcceptsMouse() override { return true; }
    SIZE GetPreferredSize() override { return SIZE{6000, 6000}; }
    int GetViewType() override { return viewKind_; }
    void BuildContextMenu(CMenu* menu, int x, int y) override;
    void HandleMenuCommand(int id, int x, int y) override;
    // Makes the elements of the container's modules when there are none,
    // loads the background, then opens.
    void Open() override;
    void OnNotify(Notifier* subject, int id, void* arg) override;
    void Paint(CDC* dc) override;
    // Hands the About text to the editor's dialog, which shows it without
    // blocking the editor; nothing for an empty text.
    virtual void ShowAbout();

    const BackgroundImage* GetBackground() const { return background_.get(); }
    // The background from the skin (panel view only).
    void LoadBackground();

private:
    int viewKind_;
    PanelViewOptions options_;
    std::shared_ptr<const BackgroundImage> background_;
};

// A module's element on the panel until module frames exist: a windowless
// element bound to its module at the module's panel rectangle, painting a
// bevelled face with the title. Installed as the frame factory of the
// module services when none is installed.
class CModuleFace : public CPaintObject {
public:
    explicit CModuleFace(CUG* module);
    std::unique_ptr<it_visual_ob> CreateChildIterator() override {
        return std::make_unique<it_visual_ob_list>(children_);
    }
    bool AcceptsMouse() override { return true; }
    void Open() override;
    void Paint(CDC* dc) override;

private:
    std::list<CVisualOb*> children_;
};
void InstallModuleFaces();

}  // namespace panel
