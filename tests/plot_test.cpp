#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImage>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <optional>
#include <sstream>

#include "DrawSurface.h"
#include "Export.h"
#include "Plot.h"
#include "TestSupport.h"

using namespace quilvane;

namespace {

constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kGrey = 0xFF646464;
constexpr QRgb kRed = 0xFFFF0000;

QRgb Px(const CDrawSurface& dc, int x, int y) { return dc.Image().pixel(x, y); }

// Pixels of the plot outside the six text boxes.
bool InTextArea(int x, int y) {
  const QRect boxes[] = {{0, 1, 50, 15},    {0, 128, 40, 18},  {225, 128, 60, 18},
                         {445, 128, 35, 32}, {78, 13, 402, 18}};
  for (const QRect& r : boxes) {
    if (r.contains(x, y)) return true;
  }
  return false;
}

CDrawSurface Frame(const std::string& title = "") {
  CDrawSurface dc(kPlotWidth, kPlotHeight);
  dc.FillRect(0, 0, kPlotWidth, kPlotHeight, PackColor(0, 255, 0));  // anything but white
  DrawFrame(dc, kPlottedBins, 0, 0, title);
  return dc;
}

}  // namespace

TEST(DrawSurface, LinesLeaveOutTheirEndPoint) {
  CDrawSurface dc(20, 20);
  dc.SelectPen({PenStyle::Solid, 1, 0});
  dc.MoveTo(2, 5);
  dc.LineTo(10, 5);
  EXPECT_EQ(Px(dc, 2, 5), kBlack);
  EXPECT_EQ(Px(dc, 9, 5), kBlack);
  EXPECT_EQ(Px(dc, 10, 5), kWhite);
  EXPECT_EQ(dc.CurrentX(), 10);
  EXPECT_EQ(dc.CurrentY(), 5);
  dc.LineTo(10, 15);  // continues from the end point, which this line does set
  EXPECT_EQ(Px(dc, 10, 5), kBlack);
  EXPECT_EQ(Px(dc, 10, 14), kBlack);
  EXPECT_EQ(Px(dc, 10, 15), kWhite);
  dc.MoveTo(3, 3);
  dc.LineTo(3, 3);  // no length: nothing
  EXPECT_EQ(Px(dc, 3, 3), kWhite);
  dc.MoveTo(0, 19);
  dc.LineTo(4, 15);  // a diagonal covers one pixel per step
  for (int k = 0; k < 4; ++k) EXPECT_EQ(Px(dc, k, 19 - k), kBlack) << k;
  EXPECT_EQ(Px(dc, 4, 15), kWhite);
}

TEST(DrawSurface, FillLeavesOutRightAndBottomAndClipsToTheImage) {
  CDrawSurface dc(10, 10);
  dc.FillRect(2, 2, 5, 4, 0);
  EXPECT_EQ(Px(dc, 2, 2), kBlack);
  EXPECT_EQ(Px(dc, 4, 3), kBlack);
  EXPECT_EQ(Px(dc, 5, 3), kWhite);
  EXPECT_EQ(Px(dc, 4, 4), kWhite);
  dc.FillRect(-5, -5, 50, 50, PackColor(255, 0, 0));  // outside the image: clipped, no crash
  EXPECT_EQ(Px(dc, 9, 9), kRed);
}

TEST(DrawSurface, DottedPenIsThreeOnThreeOffOverTransparentGaps) {
  CDrawSurface dc(20, 3);
  dc.FillRect(0, 0, 20, 3, PackColor(0, 0, 255));
  dc.SetBkMode(BkMode::Transparent);
  dc.SelectPen({PenStyle::Dot, 1, kGridColor});
  dc.MoveTo(0, 1);
  dc.LineTo(14, 1);
  const QRgb blue = 0xFF0000FF;
  const QRgb expected[] = {kGrey, kGrey, kGrey, blue, blue, blue, kGrey, kGrey,
                           kGrey, blue, blue, blue, kGrey, kGrey, blue};
  for (int x = 0; x < 15; ++x) EXPECT_EQ(Px(dc, x, 1), expected[x]) << x;
}

TEST(DrawSurface, ColoursArePackedRedLowest) {
  EXPECT_EQ(ToQRgb(255), qRgb(255, 0, 0));
  EXPECT_EQ(ToQRgb(6579300), qRgb(100, 100, 100));
  EXPECT_EQ(ToQRgb(PackColor(1, 2, 3)), qRgb(1, 2, 3));
}

TEST(PlotGeometry, LabelsAndScale) {
  const struct {
    int bins;
    const char* mid;
    const char* max;
  } cases[] = {{105, "5009", "10018"}, {1, "47", "95"}, {0, "0", "0"}};
  for (const auto& c : cases) {
    const auto labels = FrameLabels(c.bins, "T");
    ASSERT_EQ(labels.size(), 6u);
    EXPECT_EQ(labels[0].text, "0");
    EXPECT_EQ(labels[1].text, c.mid);
    EXPECT_EQ(labels[2].text, c.max);
  }
  const auto labels = FrameLabels(105, "title");
  const PlotLabel expected[] = {{"0", 2, 130},      {"5009", 230, 130}, {"10018", 450, 130},
                                {"[Hz]", 455, 145}, {"title", 80, 15},  {"32767", 2, 1}};
  for (std::size_t k = 0; k < 6; ++k) {
    EXPECT_EQ(labels[k].text, expected[k].text);
    EXPECT_EQ(labels[k].x, expected[k].x);
    EXPECT_EQ(labels[k].y, expected[k].y);
  }
}

// The columns in which the frame's labels left dark pixels on rows 130-143,
// on a surface `extra` columns wider than the plot.
std::vector<int> LabelInk(int extra) {
  CDrawSurface dc(kPlotWidth + extra, kPlotHeight);
  DrawFrame(dc, kPlottedBins, 0, 0, "");
  std::vector<int> columns;
  for (int c = 0; c < dc.Image().width(); ++c) {
    for (int y = 131; y < 144; ++y) {
      if (qGray(Px(dc, c, y)) < 100) {
        columns.push_back(c);
        break;
      }
    }
  }
  return columns;
}

// The last frequency label keeps its place and is drawn narrower to show
// whole before the plot's right edge, whatever the surface's width; a
// surface wide enough shows no ink past the plot either.
TEST(PlotGeometry, TheLastLabelIsNarrowedToShowWhole) {
  const std::vector<int> ink = LabelInk(0);
  ASSERT_FALSE(ink.empty());
  EXPECT_LT(ink.back(), kPlotWidth - 1);
  EXPECT_GE(ink.back(), kPlotWidth - 6);  // narrowed, not shrunk away
  EXPECT_GT(std::count_if(ink.begin(), ink.end(), [](int c) { return c >= 450; }), 20);
  // On a wider surface: the same, and past the plot only its right frame line.
  std::vector<int> wide = LabelInk(60);
  EXPECT_EQ(wide.back(), kPlotWidth);
  wide.pop_back();
  EXPECT_EQ(wide, ink);
  // A text given no room is drawn at its own width, past the edge.
  CDrawSurface plain(kPlotWidth + 60, kPlotHeight);
  plain.SelectFont(LabelFont{});
  plain.TextOut(450, 130, "10018");
  int beyond = 0;
  for (int c = kPlotWidth; c < kPlotWidth + 60; ++c) {
    for (int y = 131; y < 144; ++y) beyond += qGray(Px(plain, c, y)) < 100;
  }
  EXPECT_GT(beyond, 0);
}

TEST(PlotGeometry, TraceColumnsAreComputedFromEachIndex) {
  const int first[] = {0, 4, 9, 13, 18, 22, 27, 32, 36, 41, 45, 50};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(TraceColumn(i, 105), first[i]) << i;
  for (int i = 7; i <= 98; i += 7) EXPECT_EQ(TraceColumn(i, 105), i / 7 * 32) << i;
  EXPECT_EQ(TraceColumn(104, 105), 475);
}

TEST(PlotGeometry, TraceRowsTruncateThenClamp) {
  const struct {
    double value;
    int row;
  } cases[] = {{32768, 0},   {32767, 1},     {16384, 60},    {5000, 102},    {1000, 117},
               {274, 119},   {273, 120},     {0, 120},       {46340.95, 0},  {-1, 120},
               {-16384, 180}, {-32768, 240}, {-1e300, 240},  {1e300, 0}};
  for (const auto& c : cases) EXPECT_EQ(TraceRow(c.value), c.row) << c.value;
}

TEST(DrawFrame, GridFrameAndZeroLine) {
  const CDrawSurface dc = Frame();
  // Row 120 gets the dotted grid first, then the solid zero line over it.
  for (int x = 0; x < 480; ++x) ASSERT_EQ(Px(dc, x, 120), kBlack) << x;
  // Top and left frame lines; the right and bottom ones fall outside the image.
  for (int x = 0; x < 480; ++x) ASSERT_EQ(Px(dc, x, 0), kBlack) << x;
  for (int y = 0; y < 160; ++y) ASSERT_EQ(Px(dc, 0, y), kBlack) << y;
  EXPECT_EQ(Px(dc, 479, 100), kWhite);
  EXPECT_EQ(Px(dc, 300, 159), kWhite);
  // Grid dots start "on" at each line's first pixel; the gaps stay white.
  EXPECT_EQ(Px(dc, 48, 1), kGrey);
  EXPECT_EQ(Px(dc, 48, 2), kGrey);
  EXPECT_EQ(Px(dc, 48, 3), kWhite);
  EXPECT_EQ(Px(dc, 48, 6), kGrey);
  EXPECT_EQ(Px(dc, 432, 159), kWhite);  // the vertical line stops short of row 160
  EXPECT_EQ(Px(dc, 432, 156), kGrey);
  EXPECT_EQ(Px(dc, 98, 40), kGrey);     // 16 x 6 + 2: the last of three "on"
  EXPECT_EQ(Px(dc, 99, 40), kWhite);
  EXPECT_EQ(Px(dc, 101, 40), kWhite);
  EXPECT_EQ(Px(dc, 102, 40), kGrey);
  EXPECT_EQ(Px(dc, 479, 80), kWhite);   // 479 = 79 x 6 + 5: a gap
  for (const int x : {48, 96, 144, 192, 240, 288, 336, 384, 432}) EXPECT_EQ(Px(dc, x, 60), kGrey) << x;
}

TEST(DrawFrame, TitleIsDrawnOnlyWhenNotEmpty) {
  const CDrawSurface empty = Frame();
  const CDrawSurface titled = Frame("Congratulation!! FFT result (real part) matches.");
  int changed = 0;
  for (int y = 13; y < 31; ++y) {
    for (int x = 78; x < 480; ++x) changed += Px(empty, x, y) != Px(titled, x, y);
  }
  EXPECT_GT(changed, 100);
  for (int y = 15; y < 29; ++y) {
    for (int x = 80; x < 400; ++x) {
      if (x % 48 != 0) {
        ASSERT_EQ(Px(empty, x, y), kWhite) << x << "," << y;
      }
    }
  }
}

TEST(DrawFrame, OriginMovesTheLinesButNotTheFillOrTexts) {
  CDrawSurface moved(kPlotWidth, kPlotHeight);
  DrawFrame(moved, kPlottedBins, 10, 5, "");
  EXPECT_EQ(Px(moved, 200, 125), kBlack);  // zero line at 5 + 120
  EXPECT_EQ(Px(moved, 200, 120), kWhite);
  EXPECT_EQ(Px(moved, 5, 100), kWhite);    // fill still from column 0
  EXPECT_EQ(Px(moved, 10, 100), kBlack);   // left frame at 10
}

// Frames are kept and reused by title; a reused frame is the one that a fresh
// drawing gives. A surface one pixel larger is always drawn afresh.
TEST(DrawFrame, ReusedFramesEqualFreshOnes) {
  std::vector<std::string> titles = {"", "Congratulation!! FFT result (real part) matches."};
  for (int k = 0; k < 10; ++k) titles.push_back("FFT result (imag part) does not match at the line number " + std::to_string(k));
  titles.push_back("");  // evicted by now: drawn again
  titles.push_back(titles[11]);
  for (const int bins : {kPlottedBins, 1}) {
    for (const std::string& title : titles) {
      CDrawSurface fresh(kPlotWidth + 1, kPlotHeight + 1);
      DrawFrame(fresh, bins, 0, 0, title);
      CDrawSurface reused = Frame(title);
      if (bins != kPlottedBins) DrawFrame(reused, bins, 0, 0, title);
      ASSERT_EQ(reused.Image(), fresh.Image().copy(0, 0, kPlotWidth, kPlotHeight)) << title << " " << bins;
      EXPECT_EQ(reused.CurrentX(), kPlotWidth);
      EXPECT_EQ(reused.CurrentY(), kZeroRow);
    }
  }
}

TEST(DrawTrace, KnownValuesLandOnKnownPixels) {
  CDrawSurface dc = Frame();
  const double values[] = {32768, 32767, 16384, 273, 0};
  DrawTrace(dc, 0, 0, values, 5, kTraceColor);
  // Five points over 480 columns: 0, 96, 192, 288, 384.
  EXPECT_EQ(Px(dc, 0, 0), kRed);
  EXPECT_EQ(Px(dc, 96, 1), kRed);
  EXPECT_EQ(Px(dc, 192, 60), kRed);
  EXPECT_EQ(Px(dc, 288, 120), kRed);
  EXPECT_EQ(Px(dc, 384, 120), kBlack);  // the last point itself is not set
  EXPECT_EQ(Px(dc, 383, 120), kRed);
}

TEST(DrawTrace, NothingForNoPointsAndTheOriginHasNoEffect) {
  CDrawSurface a = Frame();
  const CDrawSurface before = a;
  const double values[] = {32768, 0};
  DrawTrace(a, 0, 0, values, 0, kTraceColor);
  DrawTrace(a, 0, 0, values, -3, kTraceColor);
  EXPECT_EQ(a.Image(), before.Image());
  CDrawSurface b = Frame();
  DrawTrace(a, 0, 0, values, 2, kTraceColor);
  DrawTrace(b, 50, 70, values, 2, kTraceColor);
  EXPECT_EQ(a.Image(), b.Image());
}

TEST(EmptyPlot, WhiteWithAOnePixelBlackBorder) {
  const QImage img = EmptyPlotImage();
  ASSERT_EQ(img.size(), QSize(480, 160));
  for (int x = 0; x < 480; ++x) {
    ASSERT_EQ(img.pixel(x, 0), kBlack);
    ASSERT_EQ(img.pixel(x, 159), kBlack);
  }
  for (int y = 0; y < 160; ++y) {
    ASSERT_EQ(img.pixel(0, y), kBlack);
    ASSERT_EQ(img.pixel(479, y), kBlack);
  }
  EXPECT_EQ(img.pixel(1, 1), kWhite);
  EXPECT_EQ(img.pixel(478, 158), kWhite);
}

// A whole plot against a reviewed golden image, pixel for pixel outside the
// text, whose glyphs depend on the installed font.
TEST(GoldenImage, WholePlotMatchesOutsideTheTexts) {
  CDrawSurface dc = Frame("FFT result (real part) does not match at the line number 6");
  double values[105];
  for (int i = 0; i < 105; ++i) values[i] = (i * 977) % 33000;
  DrawTrace(dc, 0, 0, values, 105, kTraceColor);
  const QImage golden(QStringLiteral(QUILVANE_SOURCE_DIR "/tests/data/golden_plot.png"));
  ASSERT_FALSE(golden.isNull());
  const QImage actual = dc.Image().convertToFormat(QImage::Format_RGB32);
  const QImage expected = golden.convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(actual.size(), expected.size());
  int compared = 0;
  for (int y = 0; y < 160; ++y) {
    for (int x = 0; x < 480; ++x) {
      if (InTextArea(x, y)) continue;
      ++compared;
      ASSERT_EQ(actual.pixel(x, y), expected.pixel(x, y)) << x << "," << y;
    }
  }
  EXPECT_GT(compared, 60000);
}

TEST(Export, PngAndTextFiles) {
  quilvane::test::TempDir dir;
  EXPECT_EQ(WriteWholeFile(dir.Path() + "/s.csv", "a,b\n1,2\n"), "");
  QFile back(QString::fromStdString(dir.Path() + "/s.csv"));
  ASSERT_TRUE(back.open(QIODevice::ReadOnly));
  EXPECT_EQ(back.readAll(), QByteArray("a,b\n1,2\n"));
  EXPECT_EQ(WriteWholeFile(dir.Path() + "/missing/s.csv", "x"), "No such file or directory");
  EXPECT_EQ(SavePlotImage(EmptyPlotImage(), dir.Path() + "/p.png"), "");
  EXPECT_EQ(QImage(QString::fromStdString(dir.Path() + "/p.png")).convertToFormat(QImage::Format_RGB32),
            EmptyPlotImage());
}

TEST(Export, PlotFormatFollowsTheSuffix) {
  quilvane::test::TempDir dir;
  const struct {
    const char* name;
    const char* format;  // what the file must be read back as; nullptr: refused
  } cases[] = {{"p", "png"}, {"p.PNG", "png"}, {"p.bmp", "bmp"}, {"p.jpg", "jpeg"}, {"p.jpeg", "jpeg"},
               {"p.gif", nullptr}, {"p.txt", nullptr}};
  for (const auto& c : cases) {
    const std::string path = dir.Path() + "/" + c.name;
    EXPECT_EQ(PlotImageFormat(path) != nullptr, c.format != nullptr) << c.name;
    EXPECT_EQ(SavePlotImage(EmptyPlotImage(), path).empty(), c.format != nullptr) << c.name;
    if (c.format == nullptr) {
      EXPECT_FALSE(QFile::exists(QString::fromStdString(path))) << c.name;
      continue;
    }
    QImageReader reader(QString::fromStdString(path));
    EXPECT_EQ(reader.format(), QByteArray(c.format)) << c.name;
    EXPECT_EQ(reader.read().size(), EmptyPlotImage().size()) << c.name;
  }
}

// A PNG holds the very pixels and few bytes. The classic plot (its handful of
// colours, its labels' grey edges) has 76,800 pixels, a byte each even as a
// palette image, so under 12,000 bytes it must be compressed; uncompressed
// 24-bit it took 231,015. A picture of more colours than a palette holds,
// and one with transparent pixels, read back exactly too.
TEST(Export, PngIsLosslessAndCompressed) {
  CDrawSurface plot = Frame("FFT result (real part) does not match at the line number 6");
  double values[105];
  for (int i = 0; i < 105; ++i) values[i] = (i * 977) % 33000;
  DrawTrace(plot, 0, 0, values, 105, kTraceColor);
  QImage colours(480, 160, QImage::Format_RGB32);
  QImage translucent(480, 160, QImage::Format_ARGB32);
  for (int y = 0; y < 160; ++y) {
    for (int x = 0; x < 480; ++x) {
      colours.setPixel(x, y, qRgb(x / 2, y, (x * y) % 256));
      translucent.setPixel(x, y, qRgba(x % 7 * 30, 0, 200, y % 2 ? 255 : x % 256));
    }
  }
  const struct {
    const char* name;
    QImage image;
    qint64 bound;  // bytes
  } cases[] = {
      {"plot", plot.Image(), 12000},
      {"empty plot", EmptyPlotImage(), 12000},
      {"many colours", colours, 480 * 160 * 3},
      {"translucent", translucent, 480 * 160 * 4},
  };
  quilvane::test::TempDir dir;
  for (const auto& c : cases) {
    const std::string path = dir.Path() + "/" + c.name + ".png";
    ASSERT_EQ(SavePlotImage(c.image, path), "") << c.name;
    const QImage back(QString::fromStdString(path));
    const QImage::Format exact = c.image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    EXPECT_EQ(back.convertToFormat(exact), c.image.convertToFormat(exact)) << c.name;
    EXPECT_LT(QFileInfo(QString::fromStdString(path)).size(), c.bound) << c.name;
  }
}

namespace {

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Files grow no larger than `bytes` while one lives; a write past that fails
// with EFBIG instead of ending the process.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) : m_signal(std::signal(SIGXFSZ, SIG_IGN)) {
    ::getrlimit(RLIMIT_FSIZE, &m_old);
    rlimit limit = m_old;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &m_old);
    std::signal(SIGXFSZ, m_signal);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  void (*m_signal)(int);
  rlimit m_old{};
};

}  // namespace

// The file is there whole or not at all: a failure leaves the folder as it
// was, the old file with its bytes, and no new file beside it.
TEST(Export, WholeFileOrNothing) {
  const std::string bytes(10000, 'n');
  const struct {
    const char* what;
    std::string name;
    std::string old;  // the file already there; empty: none
    bool limited;     // files may not grow past 4096 bytes
    std::string reason;
    std::vector<std::string> names;  // the folder's afterwards
  } cases[] = {
      {"a new file", "s.csv", "", false, "", {"s.csv"}},
      {"a file replaced", "s.csv", "old", false, "", {"s.csv"}},
      {"a name in no encoding, byte for byte", "s\xE9.csv", "", false, "", {"s\xE9.csv"}},
      {"a missing folder", "missing/s.csv", "", false, "No such file or directory", {}},
      {"a name too long", std::string(300, 'x') + ".csv", "", false, "File name too long", {}},
      {"past the size limit, a new file", "s.csv", "", true, "File too large", {}},
      {"past the size limit, a file replaced", "s.csv", "old", true, "File too large", {"s.csv"}},
  };
  for (const auto& c : cases) {
    quilvane::test::TempDir dir;
    const std::string path = dir.Path() + "/" + c.name;
    if (!c.old.empty()) dir.Write(c.name, c.old);
    std::optional<FileSizeLimit> limit;
    if (c.limited) limit.emplace(4096);
    const std::string reason = WriteWholeFile(path, bytes);
    limit.reset();
    EXPECT_EQ(reason, c.reason) << c.what;
    EXPECT_EQ(quilvane::test::FolderNames(dir.Path()), c.names) << c.what;
    if (!c.names.empty()) {
      EXPECT_EQ(FileText(path), c.reason.empty() ? bytes : c.old) << c.what;
    }
  }
}

// A link still leads to the file, which keeps its permissions.
TEST(Export, ReplacingThroughALinkKeepsTheLinkAndThePermissions) {
  quilvane::test::TempDir dir;
  dir.Write("s.csv", "old");
  ASSERT_EQ(::chmod((dir.Path() + "/s.csv").c_str(), 0640), 0);
  ASSERT_EQ(::symlink("s.csv", (dir.Path() + "/link.csv").c_str()), 0);
  EXPECT_EQ(WriteWholeFile(dir.Path() + "/link.csv", "new"), "");
  EXPECT_EQ(quilvane::test::FolderNames(dir.Path()), (std::vector<std::string>{"link.csv", "s.csv"}));
  struct stat link {};
  ASSERT_EQ(::lstat((dir.Path() + "/link.csv").c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  struct stat file {};
  ASSERT_EQ(::stat((dir.Path() + "/s.csv").c_str(), &file), 0);
  EXPECT_EQ(file.st_mode & 07777, 0640u);
  EXPECT_EQ(FileText(dir.Path() + "/s.csv"), "new");
}

// A device takes the bytes itself: it stays in its place, with nothing new
// beside it, and its refusal is the reason.
TEST(Export, ADeviceIsWrittenInPlace) {
  const auto fullNames = [] {
    std::vector<std::string> names = quilvane::test::FolderNames("/dev");
    std::erase_if(names, [](const std::string& n) { return n.find("full") == std::string::npos; });
    return names;
  };
  EXPECT_EQ(WriteWholeFile("/dev/full", "a,b\n"), "No space left on device");
  EXPECT_EQ(WriteWholeFile("/dev/null", "a,b\n"), "");
  EXPECT_EQ(fullNames(), std::vector<std::string>{"full"});
  for (const char* device : {"/dev/full", "/dev/null"}) {
    struct stat st {};
    ASSERT_EQ(::stat(device, &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << device;
  }
}
