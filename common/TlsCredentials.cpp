// Loading and checking the certificate and key with OpenSSL.
#include "common/TlsCredentials.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <libconfig.h++>
#include <memory>

#include "common/Configuration.h"
#include "common/Log.h"
#include "common/SmallFile.h"
#include "common/TlsSettings.h"

namespace tls {

namespace {

using BioPtr = std::unique_ptr<BIO, decltype(&BIO_free)>;
using X509Ptr = std::unique_ptr<X509, decltype(&X509_free)>;
using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// The two files, by the role that names them in the log and the key that
// names them in the configuration.
struct PemFile {
  const char* role;
  const char* key;
  const std::string& path;

  Error error(const std::string& cause) const {
    return Error(key, path + ": " + cause, std::string(role) + " " + path + ": " + cause);
  }
};

// The text of `file` as small_file reads it, its errors as tls::Error.
small_file::Contents readPem(const PemFile& file) {
  try {
    return small_file::read(file.path, kMaxPemFileBytes, file.role);
  } catch (const std::runtime_error& e) {
    // small_file's text is "<role> <path>: <cause>".
    const std::string prefix = std::string(file.role) + " " + file.path + ": ";
    throw file.error(std::string(e.what()).substr(prefix.size()));
  }
}

BioPtr memoryOf(const std::string& text) {
  return BioPtr(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())), BIO_free);
}

// Refuses to ask for a passphrase: the server starts unattended, and OpenSSL
// would otherwise prompt on the terminal.
int noPassphrase(char*, int, int, void*) { return -1; }

// OpenSSL's last error, after which its queue is cleared.
unsigned long lastError() {
  const unsigned long last = ERR_peek_last_error();
  ERR_clear_error();
  return last;
}

// Whether `error` says that no further PEM block was found, which ends a
// file of blocks.
bool endOfBlocks(unsigned long error) {
  return ERR_GET_LIB(error) == ERR_LIB_PEM && ERR_GET_REASON(error) == PEM_R_NO_START_LINE;
}

// OpenSSL's reason for `error`, as " (reason)", or "".
std::string reasonOf(unsigned long error) {
  const char* reason = error == 0 ? nullptr : ERR_reason_error_string(error);
  return reason == nullptr ? "" : std::string(" (") + reason + ")";
}

// The first certificate of `text`, after checking that every certificate in
// it parses.
X509Ptr firstCertificate(const std::string& text, const PemFile& file) {
  ERR_clear_error();
  const BioPtr bio = memoryOf(text);
  X509Ptr first(PEM_read_bio_X509(bio.get(), nullptr, noPassphrase, nullptr), X509_free);
  if (!first) {
    const unsigned long error = lastError();
    if (endOfBlocks(error)) throw file.error("holds no PEM certificate");
    throw file.error("the certificate does not parse" + reasonOf(error));
  }
  for (int number = 2;; ++number) {
    const X509Ptr next(PEM_read_bio_X509(bio.get(), nullptr, noPassphrase, nullptr), X509_free);
    if (next) continue;
    const unsigned long error = lastError();
    if (endOfBlocks(error)) break;
    throw file.error("certificate " + std::to_string(number) + " does not parse" + reasonOf(error));
  }
  return first;
}

// Whether `text` holds an encrypted key: PKCS#8's own block, or the
// traditional form's header line.
bool encrypted(const std::string& text) {
  return text.find("-----BEGIN ENCRYPTED PRIVATE KEY-----") != std::string::npos ||
         text.find("Proc-Type: 4,ENCRYPTED") != std::string::npos;
}

// Whether `text` has the first line of a PEM private key block of any form
// ("-----BEGIN PRIVATE KEY-----", "-----BEGIN EC PRIVATE KEY-----"): OpenSSL's
// key decoder answers "unsupported" alike for no block and a broken one.
bool hasKeyBlock(const std::string& text) {
  static const std::string kBegin = "-----BEGIN ";
  static const std::string kEnd = "PRIVATE KEY-----";
  for (size_t at = text.find(kBegin); at != std::string::npos; at = text.find(kBegin, at + 1)) {
    std::string line = text.substr(at, text.find('\n', at) - at);
    line.erase(line.find_last_not_of("\r\t ") + 1);
    if (line.size() >= kEnd.size() &&
        line.compare(line.size() - kEnd.size(), kEnd.size(), kEnd) == 0) {
      return true;
    }
  }
  return false;
}

KeyPtr privateKey(const std::string& text, const PemFile& file) {
  if (encrypted(text)) {
    throw file.error(
        "the key is protected by a passphrase; the server needs it without one "
        "(openssl pkey -in <file> -out <new file>)");
  }
  if (!hasKeyBlock(text)) throw file.error("holds no PEM private key");
  ERR_clear_error();
  const BioPtr bio = memoryOf(text);
  KeyPtr key(PEM_read_bio_PrivateKey(bio.get(), nullptr, noPassphrase, nullptr), EVP_PKEY_free);
  ERR_clear_error();
  if (!key) throw file.error("the private key does not parse");
  return key;
}

// `time` as OpenSSL prints it ("Jan  2 15:04:05 2026 GMT").
std::string printed(const ASN1_TIME* time) {
  const BioPtr bio(BIO_new(BIO_s_mem()), BIO_free);
  if (!bio || ASN1_TIME_print(bio.get(), time) != 1) return "an unreadable date";
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(length));
}

// Why a certificate with these dates is refused by browsers now, or "".
std::string validityProblem(const X509* certificate) {
  const ASN1_TIME* notBefore = X509_get0_notBefore(certificate);
  const ASN1_TIME* notAfter = X509_get0_notAfter(certificate);
  if (X509_cmp_current_time(notAfter) < 0) return "expired on " + printed(notAfter);
  if (X509_cmp_current_time(notBefore) > 0) return "not valid before " + printed(notBefore);
  return "";
}

}  // namespace

Credentials load(const std::string& certificateFile, const std::string& keyFile) {
  const PemFile certificateOf{"TLS certificate file", config::kTlsCertificateFile, certificateFile};
  const PemFile keyOf{"TLS key file", config::kTlsKeyFile, keyFile};
  small_file::Contents certificateText = readPem(certificateOf);
  small_file::Contents keyText = readPem(keyOf);
  const X509Ptr certificate = firstCertificate(certificateText.text, certificateOf);
  const KeyPtr key = privateKey(keyText.text, keyOf);
  ERR_clear_error();
  if (X509_check_private_key(certificate.get(), key.get()) != 1) {
    ERR_clear_error();
    throw Error(config::kTlsKeyFile,
                keyFile + ": does not match the certificate " + certificateFile,
                "TLS key does not match the certificate (key file " + keyFile +
                    ", certificate file " + certificateFile + ")");
  }
  Credentials credentials{std::move(certificateText.text), std::move(keyText.text), {}};
  const std::string validity = validityProblem(certificate.get());
  if (!validity.empty()) {
    credentials.warnings.push_back("TLS certificate " + certificateFile + " " + validity +
                                   "; browsers refuse it");
  }
  // Debian's convention gives keys to a group (ssl-cert, mode 640): only a
  // key everyone may read is worth a word.
  if ((keyText.status.st_mode & S_IROTH) != 0) {
    credentials.warnings.push_back("TLS key file " + keyFile +
                                   " can be read by every user; restrict it with chmod 600");
  }
  return credentials;
}

std::optional<Credentials> loadAtStart() {
  libconfig::Config cfg;
  try {
    config::load(cfg);
    config::requireSettings(cfg);
  } catch (const std::exception& e) {
    logging::alert("TLS settings unknown, serving plain HTTP until the next start: %s",
                   config::problemOf(e).c_str());
    return std::nullopt;
  }
  const config::TlsSettings settings = config::tlsSettings(cfg);
  if (!settings.problem.empty()) {
    throw Error(settings.problemKey, settings.problem,
                settings.problemKey + ": " + settings.problem);
  }
  if (!settings.enabled) return std::nullopt;
  Credentials credentials = load(settings.certificateFile, settings.keyFile);
  for (const std::string& warning : credentials.warnings) {
    logging::warning("%s", warning.c_str());
  }
  logging::info("TLS certificate %s and key %s loaded: the port serves HTTPS only",
                settings.certificateFile.c_str(), settings.keyFile.c_str());
  return credentials;
}

}  // namespace tls
