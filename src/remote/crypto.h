#pragma once
// The OpenSSL helpers live with the vault; the envelopes reach them under their old name.
#include "secrets/crypto.h"

namespace kestrano::remote {
namespace crypto = secrets::crypto;
}  // namespace kestrano::remote
