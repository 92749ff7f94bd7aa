// The GDI text constants the panel passes to the text layer: LOGFONT
// weights and family bits, DrawText formats and TextOut alignments, with
// Windows' own values.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

// LOGFONT lfWeight.
constexpr int32_t FW_DONTCARE = 0;
constexpr int32_t FW_LIGHT = 300;
constexpr int32_t FW_NORMAL = 400;
constexpr int32_t FW_BOLD = 700;

// LOGFONT lfPitchAndFamily: pitch in the low two bits, family in bits 4-7.
constexpr BYTE DEFAULT_PITCH = 0;
constexpr BYTE FIXED_PITCH = 1;
constexpr BYTE VARIABLE_PITCH = 2;
constexpr BYTE FF_DONTCARE = 0x00;
constexpr BYTE FF_ROMAN = 0x10;
constexpr BYTE FF_SWISS = 0x20;
constexpr BYTE FF_MODERN = 0x30;
constexpr BYTE FF_SCRIPT = 0x40;
constexpr BYTE FF_DECORATIVE = 0x50;

// DrawText formats.
constexpr UINT DT_TOP = 0x0000;
constexpr UINT DT_LEFT = 0x0000;
constexpr UINT DT_CENTER = 0x0001;
constexpr UINT DT_RIGHT = 0x0002;
constexpr UINT DT_VCENTER = 0x0004;
constexpr UINT DT_BOTTOM = 0x0008;
constexpr UINT DT_WORDBREAK = 0x0010;
constexpr UINT DT_SINGLELINE = 0x0020;
constexpr UINT DT_NOCLIP = 0x0100;
constexpr UINT DT_CALCRECT = 0x0400;
constexpr UINT DT_NOPREFIX = 0x0800;

// SetTextAlign: TA_LEFT/TA_RIGHT/TA_CENTER is one field, TA_TOP/TA_BOTTOM/
// TA_BASELINE another.
constexpr UINT TA_NOUPDATECP = 0x00;
constexpr UINT TA_UPDATECP = 0x01;
constexpr UINT TA_LEFT = 0x00;
constexpr UINT TA_RIGHT = 0x02;
constexpr UINT TA_CENTER = 0x06;
constexpr UINT TA_TOP = 0x00;
constexpr UINT TA_BOTTOM = 0x08;
constexpr UINT TA_BASELINE = 0x18;
constexpr UINT TA_HORIZONTAL_MASK = 0x06;
constexpr UINT TA_VERTICAL_MASK = 0x18;
