/*
 * Builds a certificate chain in memory and serves HTTPS with it. TestPki makes the CA first and
 * then the server certificate signed by it; TlsTestServer hands the latter to httplib and writes
 * the former to a file for clients to trust. A caller registers routes on router(), then calls
 * start(), after which port() and url() are meaningful; the destructor stops the listener and
 * joins its thread.
 */
#pragma once
// A local HTTPS server for tests: a throw-away CA and a server certificate for localhost /
// 127.0.0.1, made with OpenSSL at run time, serving a cpp-httplib router on a free port.
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace kestrano::testing {

struct TestPki {
  using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
  using Cert = std::unique_ptr<X509, decltype(&X509_free)>;

  static Key make_key() {
    Key k(EVP_EC_gen("P-256"), &EVP_PKEY_free);
    if (!k) throw std::runtime_error("EC key generation failed");
    return k;
  }

  static void add_ext(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The context lets value strings refer to the certificate: "hash" is computed from the
    // subject's public key, which must be set by then.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) throw std::runtime_error("bad extension");
    X509_add_ext(cert, ext, -1);
    // X509_add_ext stores a copy, so the original is freed here.
    X509_EXTENSION_free(ext);
  }

  // Issued by `issuer` (self-signed when null).
  static Cert make_cert(EVP_PKEY* key, const char* cn, X509* issuer, EVP_PKEY* issuer_key,
                        bool is_ca, long serial) {
    Cert c(X509_new(), &X509_free);
    // Version numbers are zero-based: 2 means X.509 v3, which extensions require.
    X509_set_version(c.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(c.get()), serial);
    // Starting an hour back tolerates small clock differences; the end is one day ahead.
    X509_gmtime_adj(X509_getm_notBefore(c.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(c.get()), 86400);
    X509_set_pubkey(c.get(), key);
    X509_NAME* name = X509_get_subject_name(c.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn),
                               -1, -1, 0);
    X509* signer = issuer ? issuer : c.get();
    // When self-signing, the issuer is this certificate's own subject, so the subject name has to
    // be filled in before this.
    X509_set_issuer_name(c.get(), X509_get_subject_name(signer));
    if (is_ca) {
      add_ext(c.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
      add_ext(c.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
      add_ext(c.get(), signer, NID_basic_constraints, "CA:FALSE");
      add_ext(c.get(), signer, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
      add_ext(c.get(), signer, NID_ext_key_usage, "serverAuth");
    }
    add_ext(c.get(), signer, NID_subject_key_identifier, "hash");
    // The signature covers the fields and extensions above, so it comes last.
    X509_sign(c.get(), issuer_key ? issuer_key : key, EVP_sha256());
    return c;
  }

  static void write_pem(const std::filesystem::path& file, X509* cert) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    PEM_write_bio_X509(bio.get(), cert);
    char* data = nullptr;
    long n = BIO_get_mem_data(bio.get(), &data);
    std::ofstream(file, std::ios::binary).write(data, n);
  }

  // Initialised in declaration order: the CA key and certificate must exist before the server
  // certificate is signed with them.
  Key ca_key = make_key();
  Cert ca = make_cert(ca_key.get(), "Kestrano Test CA", nullptr, nullptr, true, 1);
  Key server_key = make_key();
  Cert server = make_cert(server_key.get(), "localhost", ca.get(), ca_key.get(), false, 2);
};

class TlsTestServer {
 public:
  // Writes the CA certificate to `ca_file` and starts serving.
  explicit TlsTestServer(const std::filesystem::path& ca_file)
      : server_(pki_.server.get(), pki_.server_key.get()) {
    TestPki::write_pem(ca_file, pki_.ca.get());
  }
  ~TlsTestServer() { stop(); }

  httplib::Server& router() { return server_; }

  void start() {
    // Binding before the thread starts makes the port known at once; the loop then waits until the
    // server is running, so that a first request does not come too early.
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("cannot bind test server");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void stop() {
    // The joinable() check makes a second stop, or one without start(), do nothing.
    if (thread_.joinable()) {
      server_.stop();
      thread_.join();
    }
  }
  int port() const { return port_; }
  std::string url(const std::string& path, const std::string& host = "localhost") const {
    return "https://" + host + ":" + std::to_string(port_) + path;
  }

 private:
  // Declared before server_, whose constructor takes the certificate and key from it.
  TestPki pki_;
  httplib::SSLServer server_;
  std::thread thread_;
  int port_ = 0;
};

}  // namespace kestrano::testing
