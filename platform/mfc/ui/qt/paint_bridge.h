#pragma once
// Platform-internal: how the drawing module's device contexts meet the window layer's painters.
// Until the drawing module installs its hooks, the window layer hands out handles of its own that
// only its default handling (background erasing) understands.
#include "platform/mfc/ui/user.h"

class QPainter;
class CDC;

namespace mfcui {

struct PaintHooks
{
    HDC (*wrap)(QPainter* painter) = nullptr;     // a device context drawing with the painter
    void (*release)(HDC dc) = nullptr;            // the context is done (painter stays ours)
    QPainter* (*painterOf)(HDC dc) = nullptr;     // the painter behind one of the contexts
    CDC* (*dcObject)(HDC dc) = nullptr;           // the framework object of a context
    bool (*brushColor)(HBRUSH brush, COLORREF* colour) = nullptr;
};
void SetPaintHooks(const PaintHooks& hooks);
const PaintHooks& GetPaintHooks();
QPainter* PainterOf(HDC dc);

}  // namespace mfcui
