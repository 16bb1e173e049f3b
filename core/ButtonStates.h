#pragma once

#include <array>

#include "Resources.h"

namespace quilvane {

// The order in which every handler sets the six buttons.
inline constexpr std::array<int, 6> kButtonOrder = {IDC_TEST_INPUT, IDC_NORMAL_INPUT, IDC_FFT_EXEC,
                                                    IDC_SPECTRUM_REAL,  IDC_SPECTRUM_IMAG,    IDC_SPECTRUM_ABS};

enum class ButtonRow { NoBoard, Startup, TestInput, NormalInput, FftExecution, SpectrumReal, SpectrumImag, SpectrumAbsolute };

// The pattern each event leaves, in kButtonOrder; it never depends on the
// states before it.
inline constexpr std::array<bool, 6> ButtonPattern(ButtonRow row) {
  switch (row) {
    case ButtonRow::NoBoard: return {false, false, false, false, false, false};
    case ButtonRow::Startup: return {true, true, false, false, false, false};
    case ButtonRow::TestInput: return {true, true, true, false, false, false};
    case ButtonRow::NormalInput: return {true, true, true, false, false, false};
    case ButtonRow::FftExecution: return {true, true, true, true, false, false};
    case ButtonRow::SpectrumReal: return {true, true, true, true, true, false};
    case ButtonRow::SpectrumImag: return {true, true, true, true, true, true};
    case ButtonRow::SpectrumAbsolute: return {true, true, false, true, true, true};
  }
  return {};
}

}  // namespace quilvane
