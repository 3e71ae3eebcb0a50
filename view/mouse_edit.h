// Mouse editing: releases, double click, right press, and the click part of mouse moves.
#pragma once

#include <cstdint>

#include "app/app_state.h"
#include "platform/platform.h"

namespace spl {

void OnLeftButtonUp(App* app, Platform& platform, uint32_t keys, int x, int y);
void OnLeftDoubleClick(App* app, Platform& platform, uint32_t keys, int x, int y);
void OnRightButtonDown(App* app, Platform& platform, uint32_t keys, int x, int y);
void OnRightButtonUp(App* app, Platform& platform, uint32_t keys, int x, int y);
void OnMouseMove(App* app, Platform& platform, uint32_t keys, int x, int y);

}  // namespace spl
