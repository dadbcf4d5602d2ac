#pragma once
// The GUIDs the driver registry knows by heart and the hexadecimal text form of driver GUIDs in
// the option file.

#include <optional>
#include <string>
#include <string_view>

#include "foundation/guid.h"

namespace quillon {

// The console's built-in driver "InternalDrv".
inline constexpr TGuid kBuiltinDriverGuid{{0x64, 0x9B, 0xAB, 0xD9, 0xCF, 0xA5, 0x8F, 0x48, 0xA6,
                                           0x1C, 0x91, 0x7B, 0x3D, 0x49, 0x91, 0x96}};
// The driver that serves a data-set type whose configured driver is not loaded.
inline constexpr TGuid kDefaultDriverGuid{{0x41, 0x78, 0x98, 0x79, 0x53, 0x7E, 0xD4, 0x11, 0xB0,
                                           0xAF, 0x00, 0xC0, 0xDF, 0x25, 0xE9, 0xE5}};

// The text is left-padded with "0" to 32 characters and each pair of characters gives one byte,
// first pair first (either case). Blanks around the text are ignored. Nothing for a text longer
// than 32 characters or with a character that is no hexadecimal digit.
std::optional<TGuid> ParseDriverGuid(std::string_view text);

// 32 upper-case hexadecimal characters, first byte first.
std::string FormatDriverGuid(const TGuid& guid);

}  // namespace quillon
