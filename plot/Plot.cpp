#include "Plot.h"

#include "Protocol.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace quilvane {

int MaxHz(int binCount) { return static_cast<int>(static_cast<double>(binCount) * kBinHz); }

std::vector<PlotLabel> FrameLabels(int binCount, const std::string& title) {
  const int maxHz = MaxHz(binCount);
  return {{"0", 2, 130},
          {std::to_string(maxHz / 2), 230, 130},
          {std::to_string(maxHz), 450, 130},
          {"[Hz]", 455, 145},
          {title, 80, 15},
          {"32767", 2, 1}};
}

int TraceColumn(int i, int count) {
  // Computed from i for every point, never as a running sum. The product is
  // rounded to double (SSE2 arithmetic): point 7 of 105 lands on 32, where a
  // wider intermediate would truncate to 31.
  const double step = 480.0 / static_cast<double>(count);
  return static_cast<int>(static_cast<double>(i) * step);
}

int TraceRow(double value) {
  // Clamped before the conversion, which gives the same rows as truncating
  // first and keeps huge values from an undefined conversion.
  const double height = 120.0 * value / kFullScale;
  int h;
  if (std::isnan(height)) {
    h = 0;
  } else if (height > 120.0) {
    h = 120;
  } else if (height < -120.0) {
    h = -120;
  } else {
    h = static_cast<int>(height);
  }
  return kZeroRow - h;
}

QImage EmptyPlotImage() {
  CDrawSurface dc(kPlotWidth, kPlotHeight);
  dc.FillRect(0, 0, kPlotWidth, kPlotHeight, PackColor(0, 0, 0));
  dc.FillRect(1, 1, kPlotWidth - 1, kPlotHeight - 1, PackColor(255, 255, 255));
  return dc.Image();
}

namespace {

// The white fill and the six texts: all that the frame draws before its
// lines, and nearly all of its cost.
void FillAndLabel(CDrawSurface& dc, int nBinCount, const std::string& strTitle) {
  dc.FillRect(0, 0, kPlotWidth, kPlotHeight, PackColor(255, 255, 255));
  dc.SetBkMode(BkMode::Transparent);
  dc.SetTextColor(0);
  const LabelFont previousFont = dc.SelectFont(LabelFont{});
  // The last frequency label, at column 450, is wider than the room left
  // before the plot's right edge: it keeps its place and is narrowed to end
  // before the edge rather than being cut by it.
  for (const PlotLabel& label : FrameLabels(nBinCount, strTitle)) {
    dc.TextOut(label.x, label.y, label.text, kPlotWidth - 1 - label.x);
  }
  dc.SelectFont(previousFont);
}

// On a plot-sized surface the fill covers every pixel, so the filled and
// labelled picture depends on the bin count and the title alone; the few
// latest are kept (per thread, as Qt's fonts are).
bool FillAndLabelFromCache(CDrawSurface& dc, int nBinCount, const std::string& strTitle) {
  if (dc.Image().size() != QSize(kPlotWidth, kPlotHeight)) return false;
  struct Entry {
    int binCount;
    std::string title;
    QImage image;
  };
  constexpr std::size_t kKept = 8;
  thread_local std::deque<Entry> cache;
  for (const Entry& e : cache) {
    if (e.binCount == nBinCount && e.title == strTitle) {
      dc.Image() = e.image;
      return true;
    }
  }
  CDrawSurface fresh(kPlotWidth, kPlotHeight);
  FillAndLabel(fresh, nBinCount, strTitle);
  if (cache.size() == kKept) cache.pop_back();
  cache.push_front({nBinCount, strTitle, fresh.Image()});
  dc.Image() = fresh.Image();
  return true;
}

}  // namespace

void DrawFrame(CDrawSurface& dc, int nBinCount, int nOrgX, int nOrgY, const std::string& strTitle) {
  if (!FillAndLabelFromCache(dc, nBinCount, strTitle)) FillAndLabel(dc, nBinCount, strTitle);
  // The state the texts leave on the surface, whichever way they came.
  dc.SetBkMode(BkMode::Transparent);
  dc.SetTextColor(0);

  Pen previousPen = dc.SelectPen(Pen{PenStyle::Dot, 1, kGridColor});
  for (int k = 1; k <= 3; ++k) {
    dc.MoveTo(nOrgX, nOrgY + k * kPlotHeight / 4);
    dc.LineTo(nOrgX + kPlotWidth, nOrgY + k * kPlotHeight / 4);
  }
  for (int k = 1; k <= 9; ++k) {
    dc.MoveTo(nOrgX + k * kPlotWidth / 10, nOrgY);
    dc.LineTo(nOrgX + k * kPlotWidth / 10, nOrgY + kPlotHeight);
  }
  dc.SelectPen(previousPen);

  previousPen = dc.SelectPen(Pen{PenStyle::Solid, 1, PackColor(0, 0, 0)});
  dc.MoveTo(nOrgX, nOrgY);
  dc.LineTo(nOrgX + kPlotWidth, nOrgY);
  dc.MoveTo(nOrgX, nOrgY + kPlotHeight);
  dc.LineTo(nOrgX + kPlotWidth, nOrgY + kPlotHeight);
  dc.MoveTo(nOrgX, nOrgY);
  dc.LineTo(nOrgX, nOrgY + kPlotHeight);
  dc.MoveTo(nOrgX + kPlotWidth, nOrgY);
  dc.LineTo(nOrgX + kPlotWidth, nOrgY + kPlotHeight);
  dc.MoveTo(nOrgX, nOrgY + kZeroRow);
  dc.LineTo(nOrgX + kPlotWidth, nOrgY + kZeroRow);
  dc.SelectPen(previousPen);
}

void DrawTrace(CDrawSurface& dc, int /*nOrgX*/, int /*nOrgY*/, const double* pValues, int nCount,
               PackedColor crColor) {
  DrawTraceUpTo(dc, pValues, nCount, nCount, crColor);
}

void DrawTraceUpTo(CDrawSurface& dc, const double* pValues, int nCount, int drawn, PackedColor crColor) {
  const Pen previous = dc.SelectPen(Pen{PenStyle::Solid, 1, crColor});
  for (int i = 0; i < std::min(nCount, drawn); ++i) {
    const int x = TraceColumn(i, nCount);
    const int y = TraceRow(pValues[i]);
    if (i == 0) {
      dc.MoveTo(x, y);
    } else {
      dc.LineTo(x, y);
    }
  }
  dc.SelectPen(previous);
}

}  // namespace quilvane
