#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>

#include "net/https_client.h"

namespace kestrano::net {

inline constexpr std::uint64_t DOWNLOAD_CHUNK_BYTES = 131'072;

// Percentage of a download: min(99, received * 100 / expected), expected being the
// Content-Length or 1 when it is missing or 0; 100 only once the file is complete.
int download_percent(std::uint64_t received, std::uint64_t content_length);

// Streams a 2xx body into "{file}.part" while it arrives and renames it to `file` once it is
// complete. `progress` (on the downloading thread) gets a percentage after every
// DOWNLOAD_CHUNK_BYTES and 100 at the end. Any failure, a non-2xx status or a body shorter
// than its Content-Length removes the part file and throws HttpError.
void download_to_file(const HttpRequest& request, const std::filesystem::path& file,
                      const std::function<void(int percent)>& progress);

}  // namespace kestrano::net
