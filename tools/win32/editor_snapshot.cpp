// The Windows build has no X display to open an editor on: snapshot says so.
#include "tools/editor_snapshot.h"

bool SnapshotEditor(const EditorSnapshotOptions&, std::string&, std::string& error) {
    error = "snapshot needs an X display: the Windows build of wqhost does not open editors";
    return false;
}
