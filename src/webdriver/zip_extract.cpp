/*
 * Loads the whole archive into memory, finds the end record near the tail, and walks the central
 * directory from the offset stored there until a name matches. The matching record leads to a
 * local header, and the bytes after it are copied or inflated into a buffer that goes to the
 * target. Each header field is read through u32 or u16, which check bounds first and throw on a
 * short file.
 */
#include "webdriver/zip_extract.h"

#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace kestrano::webdriver {
namespace {

// Zip integers are little-endian: bytes 50 4b 05 06 read as 0x06054b50. The top byte is widened
// before the shift so that it cannot overflow a signed int.
uint32_t u32(const std::vector<unsigned char>& b, std::size_t at) {
  if (at + 4 > b.size()) throw std::runtime_error("truncated zip archive");
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}
uint16_t u16(const std::vector<unsigned char>& b, std::size_t at) {
  if (at + 2 > b.size()) throw std::runtime_error("truncated zip archive");
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

std::size_t end_of_central_directory(const std::vector<unsigned char>& b) {
  if (b.size() < 22) throw std::runtime_error("not a zip archive");
  // Scans backwards because a comment of up to 65535 bytes may follow the 22-byte record. The test
  // for 0 comes before the decrement, so the unsigned index never wraps.
  for (std::size_t i = b.size() - 22;; --i) {
    if (u32(b, i) == 0x06054b50) return i;
    if (i == 0 || b.size() - i > 22 + 65535) break;
  }
  throw std::runtime_error("not a zip archive");
}

// For "bin/tool" and "tool" the comparison starts at 8 - 4 - 1 = 3, the slash, so "mytool" does
// not match.
bool name_matches(const std::string& name, const std::string& wanted) {
  return name == wanted ||
         (name.size() > wanted.size() &&
          name.compare(name.size() - wanted.size() - 1, std::string::npos, "/" + wanted) == 0);
}

std::vector<unsigned char> inflate_raw(const unsigned char* data, std::size_t size,
                                       std::size_t expected) {
  std::vector<unsigned char> out(expected);
  z_stream z{};
  // Negative window bits select raw deflate, as zip entries carry no zlib header.
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) throw std::runtime_error("zlib init failed");
  z.next_in = const_cast<unsigned char*>(data);
  z.avail_in = static_cast<uInt>(size);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  int rc = inflate(&z, Z_FINISH);
  inflateEnd(&z);
  if (rc != Z_STREAM_END || z.total_out != expected) throw std::runtime_error("corrupt zip entry");
  return out;
}

}  // namespace

void extract_zip_entry(const std::filesystem::path& archive, const std::string& file_name,
                       const std::filesystem::path& target) {
  std::ifstream in(archive, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + archive.string());
  std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
  const std::size_t eocd = end_of_central_directory(b);
  const uint16_t count = u16(b, eocd + 10);
  std::size_t at = u32(b, eocd + 16);
  for (uint16_t i = 0; i < count; ++i) {
    if (u32(b, at) != 0x02014b50) throw std::runtime_error("corrupt zip directory");
    const uint16_t method = u16(b, at + 10);
    const uint32_t packed = u32(b, at + 20), size = u32(b, at + 24);
    const uint16_t name_len = u16(b, at + 28), extra_len = u16(b, at + 30),
                   note_len = u16(b, at + 32);
    const uint32_t local = u32(b, at + 42);
    if (at + 46 + name_len > b.size()) throw std::runtime_error("truncated zip archive");
    std::string name(b.begin() + at + 46, b.begin() + at + 46 + name_len);
    // Moves on before the name test, so that continue lands on the next record.
    at += 46 + name_len + extra_len + note_len;
    if (!name_matches(name, file_name)) continue;
    if (u32(b, local) != 0x04034b50) throw std::runtime_error("corrupt zip entry");
    // The local header has its own name and extra lengths, and the extra one may differ from the
    // directory's. With local 0, name 8 and extra 28, data starts at 66.
    const std::size_t data = local + 30 + u16(b, local + 26) + u16(b, local + 28);
    if (data + packed > b.size()) throw std::runtime_error("truncated zip archive");
    std::vector<unsigned char> content;
    if (method == 0)
      content.assign(b.begin() + data, b.begin() + data + packed);
    else if (method == 8)
      content = inflate_raw(b.data() + data, packed, size);
    else
      throw std::runtime_error("unsupported zip compression method " + std::to_string(method));
    // Opened only once the content is complete, so a corrupt entry leaves an existing target
    // untouched.
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(content.data()),
              static_cast<std::streamsize>(content.size()));
    if (!out) throw std::runtime_error("cannot write " + target.string());
    return;
  }
  throw std::runtime_error(file_name + " not found in " + archive.string());
}

}  // namespace kestrano::webdriver
