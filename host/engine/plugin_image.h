// A plug-in file checked before the dynamic loader sees it: a shared-library image of this
// platform's format and machine (ELF on Linux, PE on Windows), complete within the file. The
// loader maps what the headers declare; a truncated or corrupt file would fault inside it.
#pragma once

#include <string>
#include <string_view>

namespace aeroloads {

enum class ImageFormat { Elf, Pe };

/// The image format of this build's plug-ins.
ImageFormat nativeImageFormat();

/// Checks that `bytes` hold a complete shared-library image of `format` for the machine this
/// host runs on: headers, program segments (ELF) or sections (PE) and their tables all within the
/// bytes. Returns an empty string if so, else what is wrong ("section 27 ends at byte 13840, past
/// the end of the file (4096 bytes)").
std::string checkPluginImage(std::string_view bytes, ImageFormat format);

}  // namespace aeroloads
