/*
 * Makes a new Ed25519 key pair per object, signs bytes with it and gives out the public half as
 * PEM; a failure at any step shows as an empty string.
 */
#include <openssl/evp.h>
#include <openssl/pem.h>

#include "sim/updatesvc/UpdateService.h"

namespace updatesvc {

SigningKey::SigningKey() { key_ = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"); }

SigningKey::~SigningKey() { EVP_PKEY_free(static_cast<EVP_PKEY*>(key_)); }

std::string SigningKey::Sign(const std::string& bytes) const {
  if (!key_) return {};
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  std::string sig(64, '\0');
  size_t length = sig.size();
  // Ed25519 does its own hashing, so no digest is named and the message goes in with one call. The
  // signature is 64 bytes.
  const bool ok = ctx && EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, static_cast<EVP_PKEY*>(key_)) == 1 &&
                  EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &length,
                                 reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) == 1;
  EVP_MD_CTX_free(ctx);
  if (!ok) return {};
  sig.resize(length);
  return sig;
}

std::string SigningKey::PublicKeyPem() const {
  if (!key_) return {};
  BIO* bio = BIO_new(BIO_s_mem());
  std::string out;
  if (bio && PEM_write_bio_PUBKEY(bio, static_cast<EVP_PKEY*>(key_)) == 1) {
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    // The memory belongs to the BIO, so it is copied before the BIO is freed.
    out.assign(data, static_cast<size_t>(n));
  }
  BIO_free(bio);
  return out;
}

}  // namespace updatesvc
