// The part of a plug-in's file that determines what its block computes, as a campaign's
// fingerprint covers it.
#pragma once

#include <cstdint>
#include <filesystem>

namespace aeroloads {

/// FNV-1a carried on from `hash` over the plug-in's bytes, with its library search path left
/// out: the strings that the dynamic section's RPATH and RUNPATH entries name (with the NUL bytes
/// that pad them) and those entries themselves. Installing a plug-in rewrites only its search path
/// (the build's library directory becomes the installed one), so a build and its installed copy
/// fingerprint alike, while any change of code, data, symbols or size does not. A file that is
/// not a well-formed 64-bit little-endian ELF file is taken whole. Throws InputError when it
/// cannot be read.
uint64_t pluginFingerprint(const std::filesystem::path& plugin, uint64_t hash);

}  // namespace aeroloads
