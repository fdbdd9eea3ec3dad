// A certificate authority and a server certificate signed by it, made with openssl in a
// temporary folder for the TLS tests of the WebSocket client and transport.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace wire::testing {

// The server certificate is for `names`, a subjectAltName list ("DNS:localhost,IP:127.0.0.1").
struct Certificates {
  std::filesystem::path dir;
  std::filesystem::path ca, cert, key;
  explicit Certificates(const std::string& names) {
    dir = std::filesystem::temp_directory_path() /
          ("ws_certs_" + std::to_string(getpid()) + "_" + std::to_string(++count));
    std::filesystem::create_directories(dir);
    ca = dir / "ca.pem";
    cert = dir / "cert.pem";
    key = dir / "key.pem";
    const std::string d = dir.string();
    std::string script =
        "cd " + d +
        " && openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 1"
        " -subj /CN=TestAuthority"
        " && openssl req -newkey rsa:2048 -nodes -keyout key.pem -out cert.csr -subj /CN=peer"
        " && printf 'subjectAltName=" +
        names +
        "' > ext.cnf"
        " && openssl x509 -req -in cert.csr -CA ca.pem -CAkey ca.key -CAcreateserial"
        " -out cert.pem -days 1 -extfile ext.cnf";
    ok = std::system(("(" + script + ") >/dev/null 2>&1").c_str()) == 0;
  }
  ~Certificates() { std::filesystem::remove_all(dir); }
  bool ok = false;
  static inline int count = 0;
};

}  // namespace wire::testing
