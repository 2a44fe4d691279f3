#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Builds packed script files ("jsdata") for tests, the way the exporter does:
// LZO1X-1 compression, scrambling, MD5 digest, header. The results are plain
// bytes so that tests can damage them before writing them out.
namespace packedwriter {

// A complete file whose uncompressed payload is `data`, taken as is, made by the
// exporter's writer. The reader drops the last 2 bytes, so pass the text with its
// closing "\r\n".
std::string packScript(const std::string& data);

// The same with a chosen uncompressed-length field; its low byte also selects
// the scramble byte.
std::string packScript(const std::string& data, uint32_t uncompressedLength);

// Wraps an LZO1X stream (valid or not): scrambles it, signs it, adds the header.
std::string packCompressed(const std::string& compressed, uint32_t uncompressedLength);

// LZO1X-1 compression of `data`.
std::string compressLzo(const std::string& data);

// An LZO1X stream of 4 literal 'a' bytes and one distance-1 match whose length is
// extended by `zeroBytes` zero bytes: close to 255 output bytes per input byte, as
// far as LZO1X goes. It decodes to longMatchOutputSize(zeroBytes) bytes of 'a'.
std::string longMatchStream(size_t zeroBytes);
size_t longMatchOutputSize(size_t zeroBytes);

// Little-endian header fields.
uint32_t getU32(const std::string& file, size_t offset);
void setU32(std::string& file, size_t offset, uint32_t value);

// Rewrites the digest field for the payload that the header's offset and length
// fields describe, after a test changed it. Does nothing if they reach outside the file.
void resign(std::string& file);

}  // namespace packedwriter
