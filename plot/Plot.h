#pragma once

#include <QImage>
#include <string>
#include <vector>

#include "DrawSurface.h"
#include "Encodings.h"

namespace quilvane {

inline constexpr int kPlotWidth = 480;
inline constexpr int kPlotHeight = 160;
inline constexpr int kZeroRow = 120;
inline constexpr int kPlottedBins = 105;

inline constexpr PackedColor kGridColor = PackColor(100, 100, 100);  // 6579300
inline constexpr PackedColor kTraceColor = 255;                      // pure red

struct PlotLabel {
  std::string text;
  int x;
  int y;
};

// The frequency written at the right edge: bins x 95.41015625 Hz, truncated.
int MaxHz(int binCount);
// The six texts of the frame, in drawing order (an empty title included).
std::vector<PlotLabel> FrameLabels(int binCount, const std::string& title);
// Where point i of an n-point trace lands, in plot pixels.
int TraceColumn(int i, int count);
int TraceRow(double value);

// The empty plot area before anything is drawn: white, one-pixel black border.
QImage EmptyPlotImage();

// Paints the empty plot: white fill, labels, dotted grid, frame and zero line.
// The fill and the labels stay put; nOrgX/nOrgY move the lines only.
void DrawFrame(CDrawSurface& dc, int nBinCount, int nOrgX, int nOrgY, const std::string& strTitle);

// Draws the values as one polyline from the surface's origin; nOrgX and nOrgY
// are accepted for the callers' sake and have no effect.
void DrawTrace(CDrawSurface& dc, int nOrgX, int nOrgY, const double* pValues, int nCount,
               PackedColor crColor);

// The same trace on the same scale, drawn only through its first `drawn`
// points: what lies past them did not arrive and is left blank.
void DrawTraceUpTo(CDrawSurface& dc, const double* pValues, int nCount, int drawn, PackedColor crColor);

}  // namespace quilvane
