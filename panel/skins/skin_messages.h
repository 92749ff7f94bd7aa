// Message boxes that skins raise while a panel opens or paints (a missing
// image, an unreadable file). Showing a box from inside the host's
// editor-open call or a paint would re-enter the host; the boxes wait here
// and are shown by ShowPendingSkinMessages once the open has finished.
//
// The queue holds at most kMaxPendingSkinMessages boxes; when it is full a
// further box is dropped (each image reports once, so a full queue means a
// skin with very many missing images, and the first boxes say enough).
//
// Any thread but the audio thread (documents load on the threads hosts
// create instances on); the boxes are shown on the user-interface thread.
#pragma once

#include <cstddef>

#include "platform/cstring.h"

constexpr size_t kMaxPendingSkinMessages = 32;

void QueueSkinMessage(const CString& text, unsigned type);
// Shows the waiting boxes through the message-box sink, oldest first.
void ShowPendingSkinMessages();
size_t PendingSkinMessageCount();
