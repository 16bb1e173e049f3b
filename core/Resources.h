#pragma once

#include <QtGlobal>
#include <array>
#include <string_view>

namespace quilvane {

// Control identifiers of the main window.
enum ControlId : int {
  IDC_TEST_INPUT = 1001,
  IDC_FFT_EXEC = 1002,
  IDC_NORMAL_INPUT = 1003,
  IDC_SPECTRUM_REAL = 1004,
  IDC_SPECTRUM_IMAG = 1005,
  IDC_SPECTRUM_ABS = 1006,
  IDC_PLOT = 1007,
};

inline constexpr unsigned IDM_ABOUT = 0x0010;
inline constexpr unsigned kSysCommandMask = 0xFFF0;
inline constexpr unsigned SC_CLOSE = 0xF060;

// The caption of every warning: the executable's name without its extension.
inline constexpr std::string_view kAppTitle = "Quilvane";
inline constexpr std::string_view kMainCaption = "Quilvane.exe v0.1";
inline constexpr std::string_view kAboutMenuText = QT_TRANSLATE_NOOP("Quilvane", "バージョン情報 Quilvane(&A)...");
inline constexpr std::string_view kAboutCaption = QT_TRANSLATE_NOOP("Quilvane", "バージョン情報 Quilvane");
// The About box's line; the package's version (kPackageVersion) follows it.
inline constexpr std::string_view kAboutText = "Quilvane, Version ";

// Marked for translation: a caller shows them through Tr("Quilvane", ...).
inline constexpr std::string_view kBoardNotFoundText = QT_TRANSLATE_NOOP(
    "Quilvane",
    "ターゲットが見つかりません。 \r\n"
    "以下を試してください。 \r\n"
    "\r\n"
    "(1)USBの接続を確認する。  \r\n"
    "(2)ﾃﾞﾊﾞｲｽﾄﾞﾗｲﾊﾞがｲﾝｽﾄｰﾙされているか確認。 \r\n"
    "(3)ﾀｰｹﾞｯﾄにTarnwellﾌﾟﾛｼﾞｪｸﾄが書き込まれているか確認。 \r\n");

struct ButtonText {
  int id;
  std::string_view text;
};
inline constexpr std::array<ButtonText, 6> kButtonTexts = {{
    {IDC_TEST_INPUT, "Test Input (from USB)"},
    {IDC_FFT_EXEC, "FFT Execution"},
    {IDC_NORMAL_INPUT, "Normal Input (from A/D)"},
    {IDC_SPECTRUM_REAL, "Spectrum (Real)"},
    {IDC_SPECTRUM_IMAG, "Spectrum (Imag)"},
    {IDC_SPECTRUM_ABS, "Spectrum (Absolute)"},
}};

}  // namespace quilvane
