#pragma once
// The art of every hot spot (tabs, fields, toggles, DPI cells, options,
// bars, the lighting preview) in each of its three looks.
#include "tools/skingen/art.h"

#include <QPainter>

#include <vector>

namespace tq580::skingen::art {

// Inside every spot a margin of background stays identical in all pictures, so
// a piece copied from another picture meets the frame without a seam.
constexpr double kMargin = 3;

QRectF Inner(const Rect& r, double margin = kMargin);

// Spots first..last of `table` in look `s`; the colour page's preview shows
// `light`.
void DrawSpots(QPainter& p, const std::vector<Spot>& table, int first, int last, State s,
               Light light = Light::Pink);

} // namespace tq580::skingen::art
