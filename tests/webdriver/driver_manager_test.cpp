// Driver provisioning: the compatible-cache rule, the system driver and downloads from a local
// server.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>
#include <zlib.h>

#include <fstream>
#include <thread>

#include "webdriver/chrome_fixture.h"
#include "webdriver/driver_manager.h"

namespace kestrano::webdriver {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::TempDir;

TEST(Version, ParsesThreeOrFourNumbers) {
  EXPECT_TRUE(Version::parse("120.0.6099.109"));
  EXPECT_TRUE(Version::parse("120.0.6099"));
  EXPECT_FALSE(Version::parse("120.0"));
  EXPECT_FALSE(Version::parse("1.2.3.4.5"));
  EXPECT_FALSE(Version::parse("120.0.x.1"));
  EXPECT_FALSE(Version::parse("120..1.2"));
  EXPECT_FALSE(Version::parse("-1.2.3"));
  // Parts compare as numbers, so 71 comes before 109; as text it would come after.
  EXPECT_LT(*Version::parse("120.0.6099.71"), *Version::parse("120.0.6099.109"));
  // The same build means that the first three numbers agree; the last one may differ.
  EXPECT_TRUE(Version::parse("120.0.6099.1")->same_build(*Version::parse("120.0.6099.200")));
  EXPECT_FALSE(Version::parse("120.0.6098.1")->same_build(*Version::parse("120.0.6099.1")));
}

// A cache folder with an index the test writes record by record.
class CacheTest : public ::testing::Test {
 protected:
  TempDir dir;
  // Built from `dir`, so it has to stay declared after it.
  DriverCacheLayout layout{dir.path() / "drivers"};
  json index = json::object();
  std::string browser = "120.0.6099.109";

  CacheTest() { fs::create_directories(layout.root); }
  // Puts a file with the given content into a folder such as chromedriver/linux64/120.0.6099.71,
  // records it under a key such as linux64_chromedriver_120.0.6099.71_for_120.0.6099.109, and
  // returns its path. The optional arguments let a test spoil one thing at a time.
  std::string add(const std::string& driver_version, const std::string& for_browser,
                  const std::string& content = "binary", std::string name = "chromedriver",
                  std::string os = "linux64") {
    fs::path folder = layout.root / "chromedriver" / os / driver_version;
    fs::create_directories(folder);
    fs::path bin = folder / name;
    std::ofstream(bin) << content;
    index[os + "_chromedriver_" + driver_version + "_for_" + for_browser] = {
        {"timestamp", "2020-01-01"}, {"binary_path", bin.string()}};
    save();
    return bin.string();
  }
  void save() { std::ofstream(layout.index_file()) << index.dump(); }
  std::optional<std::string> find(DriverRequest request = {}) {
    // A new cache object for each call, so what it finds comes from the files on disk. The browser
    // version is read through the callback, so a test may change `browser` in between.
    CompatibleChromeCache cache(layout, "linux64", [this] { return browser; });
    return cache.find_driver(request);
  }
};

TEST_F(CacheTest, ReusesAnOldDriverOfTheSameBuild) {
  auto path = add("120.0.6099.71", "120.0.6099.109");
  EXPECT_EQ(find(), path);
}

TEST_F(CacheTest, IgnoresOtherBuildsAndTakesTheHighestDriver) {
  add("120.0.6098.5", "120.0.6098.5");
  EXPECT_FALSE(find());
  add("120.0.6099.71", "120.0.6099.109");
  auto newest = add("120.0.6099.109", "120.0.6099.109");
  EXPECT_EQ(find(), newest);
  // A request that names a version gets that one, although 109 is higher.
  EXPECT_EQ(find(DriverRequest{"chromedriver", "120.0.6099.71"}),
            (layout.root / "chromedriver/linux64/120.0.6099.71/chromedriver").string());
}

// Each record names the right browser but is wrong in its own way: a file outside the root, a path
// that climbs out through "..", a path that is no string, a driver version that does not parse,
// another file name, an empty file, and another system. Accepting a single one fails the test.
TEST_F(CacheTest, RefusesRecordsThatPointAnywhereElse) {
  TempDir outside;
  std::ofstream(outside.path() / "chromedriver") << "binary";
  index["linux64_chromedriver_120.0.6099.1_for_120.0.6099.109"] = {
      {"binary_path", (outside.path() / "chromedriver").string()}};
  index["linux64_chromedriver_120.0.6099.2_for_120.0.6099.109"] = {
      {"binary_path", (layout.root / ".." / "escape" / "chromedriver").string()}};
  index["linux64_chromedriver_120.0.6099.3_for_120.0.6099.109"] = {{"binary_path", 42}};
  index["linux64_chromedriver_bad_for_120.0.6099.109"] = {{"binary_path", "x"}};
  save();
  add("120.0.6099.4", "120.0.6099.109", "binary", "notes.txt");
  add("120.0.6099.5", "120.0.6099.109", "");                                   // empty file
  add("120.0.6099.6", "120.0.6099.109", "binary", "chromedriver", "mac-x64");  // other system
  EXPECT_FALSE(find());
}

TEST_F(CacheTest, OldChromeAndUnreadableIndexFallBackToTheUsualLookup) {
  add("114.0.5735.90", "114.0.5735.90");
  browser = "114.0.5735.90";
  EXPECT_FALSE(find());  // entry too old for the usual rule
  // Valid JSON but no object, and further down text that is no JSON: both must read as an empty
  // cache instead of throwing.
  std::ofstream(layout.index_file()) << "[1, 2]";
  browser = "120.0.6099.109";
  EXPECT_FALSE(find());
  std::ofstream(layout.index_file()) << "{ not json";
  EXPECT_FALSE(find());
}

// Builds a zip archive with one stored or deflated entry.
std::string zip_with(const std::string& name, const std::string& content, bool use_deflate) {
  std::string data = content;
  uint16_t method = 0;
  if (use_deflate) {
    z_stream z{};
    // Negative window bits give a raw deflate stream, as a zip entry holds it, without the zlib
    // header and checksum.
    deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(compressBound(content.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
    z.avail_in = content.size();
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = out.size();
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    data = out;
    method = 8;
  }
  // Appends the low n bytes of v, lowest first, as zip wants them: 0x04034b50 in 4 bytes becomes
  // 50 4b 03 04, which starts with the letters PK.
  auto le = [](std::string& s, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
  };
  // The checksum covers the unpacked content, also when the entry is deflated.
  uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(content.data()), content.size());
  std::string zip;
  le(zip, 0x04034b50, 4);
  le(zip, 20, 2);
  le(zip, 0, 2);
  le(zip, method, 2);
  le(zip, 0, 4);
  le(zip, crc, 4);
  le(zip, data.size(), 4);
  le(zip, content.size(), 4);
  le(zip, name.size(), 2);
  le(zip, 0, 2);
  zip += name + data;
  // Offset of the central directory: a fixed 30 bytes of header plus name and data. For the
  // 33-character name used in the download test that is 63 plus the data size.
  uint32_t central = zip.size();
  le(zip, 0x02014b50, 4);
  le(zip, 20, 2);
  le(zip, 20, 2);
  le(zip, 0, 2);
  le(zip, method, 2);
  le(zip, 0, 4);
  le(zip, crc, 4);
  le(zip, data.size(), 4);
  le(zip, content.size(), 4);
  le(zip, name.size(), 2);
  le(zip, 0, 2);
  le(zip, 0, 2);
  le(zip, 0, 2);
  le(zip, 0, 2);
  // No file mode is recorded here, so the 0755 that the download test expects must come from the
  // installer.
  le(zip, 0, 4);
  le(zip, 0, 4);
  zip += name;
  uint32_t central_size = zip.size() - central;
  le(zip, 0x06054b50, 4);
  le(zip, 0, 2);
  le(zip, 0, 2);
  le(zip, 1, 2);
  le(zip, 1, 2);
  le(zip, central_size, 4);
  le(zip, central, 4);
  le(zip, 0, 2);
  return zip;
}

TEST_F(CacheTest, DownloadsFromTheListAndRecordsTheDriver) {
  httplib::Server server;
  const std::string binary(5000, 'B');
  // Bound before the listing is built, since its URLs need the port.
  int port = server.bind_to_any_port("127.0.0.1");
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  json listing = {
      {"versions",
       {{{"version", "120.0.6099.71"},
         {"downloads",
          {{"chromedriver", {{{"platform", "linux64"}, {"url", base + "/old.zip"}}}}}}},
        {{"version", "120.0.6099.109"},
         {"downloads",
          {{"chromedriver",
            {{{"platform", "win64"}, {"url", base + "/win.zip"}},
             {{"platform", "linux64"}, {"url", base + "/new.zip"}}}}}}},
        {{"version", "121.0.1.1"},
         {"downloads",
          {{"chromedriver", {{{"platform", "linux64"}, {"url", base + "/next.zip"}}}}}}}}}};
  server.Get("/list.json", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(listing.dump(), "application/json");
  });
  server.Get("/new.zip", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(zip_with("chromedriver-linux64/chromedriver", binary, true), "application/zip");
  });
  std::thread t([&] { server.listen_after_bind(); });

  DriverManagerOptions o;
  o.cache = layout;
  o.os_name = "linux64";
  o.download_index_url = base + "/list.json";
  o.browser_version = [this] { return browser; };
  // A fitting chromedriver on this machine's PATH could otherwise be used and no download tried.
  o.use_system_driver = false;
  ChromeDriverManager manager(o);
  std::string path = manager.install();
  // listen_after_bind() returns only after stop(), so the join has to come second.
  server.stop();
  t.join();

  EXPECT_EQ(path, (layout.root / "chromedriver/linux64/120.0.6099.109/chromedriver").string());
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), binary);
  struct stat st {};
  ::stat(path.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  // The next start finds it in the cache without any server.
  EXPECT_EQ(find(), path);
  EXPECT_EQ(manager.install(), path);
}

TEST(DriverManager, SystemDriverOfTheSameBuildComesBeforeAnyDownload) {
  TempDir dir;
  const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  // A script that prints a version line plays the driver. The PATH set below holds this folder
  // alone, so no real chromedriver is found.
  std::ofstream(dir.path() / "chromedriver")
      << "#!/bin/sh\necho 'ChromeDriver 120.0.6099.71 (abc-refs/branch-heads/6099@{#1})'\n";
  ::chmod((dir.path() / "chromedriver").c_str(), 0755);
  ::setenv("PATH", dir.path().c_str(), 1);
  DriverManagerOptions o;
  o.cache = DriverCacheLayout{dir.path() / "cache"};
  o.os_name = "linux64";
  o.download_index_url = "http://127.0.0.1:1/unreachable.json";
  std::string browser = "120.0.6099.109";
  // Captured by reference, so the change further down reaches the manager.
  o.browser_version = [&] { return browser; };
  ChromeDriverManager manager(o);
  EXPECT_EQ(manager.install(), (dir.path() / "chromedriver").string());
  browser = "121.0.6167.85";  // no longer the same build: a download is tried, and fails here
  EXPECT_THROW(manager.install(), std::exception);
  ::setenv("PATH", old_path.c_str(), 1);
}

TEST(DriverManager, BoundedTimeoutsAreFiveAndTwentySeconds) {
  EXPECT_EQ(DRIVER_HTTP_TIMEOUT.connect_ms, 5000);
  EXPECT_EQ(DRIVER_HTTP_TIMEOUT.read_idle_ms, 20000);
  EXPECT_EQ(DRIVER_HTTP_TIMEOUT.total_ms, 0);
}

}  // namespace
}  // namespace kestrano::webdriver
