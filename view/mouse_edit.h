// Mouse editing: releases, double click, right press, and the click part of mouse moves.
#pragma once

#include <cstdint>

#include "view/session.h"
#include "platform/platform.h"

namespace spl {

void OnLeftButtonUp(Session* app, Platform& platform, uint32_t keys, int x, int y);
void OnLeftDoubleClick(Session* app, Platform& platform, uint32_t keys, int x, int y);
void OnRightButtonDown(Session* app, Platform& platform, uint32_t keys, int x, int y);
void OnRightButtonUp(Session* app, Platform& platform, uint32_t keys, int x, int y);
// A middle press in the strip moves the position to the column under the pointer,
// without editing; elsewhere nothing.
void OnMiddleButtonDown(Session* app, Platform& platform, uint32_t keys, int x, int y);
void OnMouseMove(Session* app, Platform& platform, uint32_t keys, int x, int y);

}  // namespace spl
