#include "net/download.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace kestrano::net {
namespace {

std::uint64_t content_length(const HttpResponse& head) {
  const std::string text = head.header("Content-Length");
  std::uint64_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  return ec == std::errc() && end == text.data() + text.size() ? n : 0;
}

void fetch_part(const HttpRequest& request, const fs::path& part,
                const std::function<void(int)>& progress) {
  std::uint64_t next_report = DOWNLOAD_CHUNK_BYTES;
  auto observer = [&](const HttpResponse& head, std::uint64_t received) {
    if (received < next_report) return;
    next_report = (received / DOWNLOAD_CHUNK_BYTES + 1) * DOWNLOAD_CHUNK_BYTES;
    if (progress) progress(download_percent(received, content_length(head)));
  };
  Connection connection;
  HttpResponse response = connection.download(request, part, observer);
  expect_ok(response);
  const std::uint64_t expected = content_length(response);
  const std::uint64_t written = fs::file_size(part);
  if (expected > 0 && written < expected) {
    throw HttpError(ErrorKind::network, "download cut short: " + std::to_string(written) +
                                            " of " + std::to_string(expected) + " bytes");
  }
}

}  // namespace

int download_percent(std::uint64_t received, std::uint64_t content_length) {
  const std::uint64_t expected = content_length > 0 ? content_length : 1;
  const auto percent = static_cast<unsigned __int128>(received) * 100 / expected;
  return static_cast<int>(std::min<unsigned __int128>(99, percent));
}

void download_to_file(const HttpRequest& request, const fs::path& file,
                      const std::function<void(int)>& progress) {
  fs::path part = file;
  part += ".part";
  try {
    fetch_part(request, part, progress);
    fs::rename(part, file);
  } catch (const fs::filesystem_error& e) {
    std::error_code ec;
    fs::remove(part, ec);
    throw HttpError(ErrorKind::network, e.what());
  } catch (...) {
    std::error_code ec;
    fs::remove(part, ec);  // never leave half an archive behind
    throw;
  }
  if (progress) progress(100);
}

}  // namespace kestrano::net
