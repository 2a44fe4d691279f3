#pragma once
#include <cstddef>
#include <string>

// The exporter's side of the packed script file; the layout, the scramble rule and
// the checks are those of formats/packed_script.h, which the runtime reads with.

// The banner's date line for the current local time: "yyyy-MM-dd hh:mm:ss".
std::string packedTimestamp();

// The whole packed file for the plain script bytes: header (with `packedAt` as the
// banner's date) and the LZO1X-1 compressed, scrambled payload. Empty when there is
// nothing to pack or when the file would be larger than a reader accepts.
std::string packScriptImage(const unsigned char* plain, size_t size, const std::string& packedAt);

// Replaces the plain script in the file at `path` by its packed form. The packed
// image goes to a temporary file beside it ("<path>.tmp"), which is then renamed
// over the original, so a failed write never leaves a half-written file. False when
// the file cannot be read or is empty, or the image cannot be built, written or
// renamed; the original is then unchanged.
bool packJsData(const std::string& path);
