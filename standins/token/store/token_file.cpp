/*
 * Reads, writes and builds token files, which are text made of [section] blocks of key=value
 * lines, one section per software token in device order. LoadTokenFile reads the file into a
 * string whose capacity is reserved once. ParseTokenFile splits that string into Sections and
 * turns each section into a TokenRecord through TokenReader, which checks presence, numeric ranges
 * and hex lengths and keeps only the first error. MakeTokenRecord builds a record from a spec: it
 * hashes the PIN with salted PBKDF2-HMAC-SHA256 and seals the private key with AES-256-GCM under a
 * key derived the same way from the storage password. FormatTokenFile and SaveTokenFile write
 * records back, and CheckPassword and UnsealPrivateKey test secrets against a record.
 */
#include "standins/token/store/token_file.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <memory>

#include "foundation/ascii_text.h"
#include "foundation/error.h"

namespace quillon::token {

namespace {

// MakeTokenRecord writes salts of this length, while a file may carry salts from kMinSaltSize to
// kMaxSaltSize bytes.
constexpr size_t kSaltSize = 16;
constexpr size_t kMinSaltSize = 8;
constexpr size_t kMaxSaltSize = 64;
// PBKDF2 output size, used both as the PIN hash length and as the AES-256 key length.
constexpr size_t kHashSize = 32;
// A sealed key is the nonce, then ciphertext as long as the key, then the GCM tag. For example, a
// 32-byte key seals to 12 + 32 + 16 = 60 bytes.
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;

// ---- Text helpers ----

std::string Hex(std::span<const uint8_t> bytes) {
  return HexOf(bytes, HexCase::kUpper);
}

bool ParseUint(std::string_view text, uint32_t& value) {
  // At most 10 digits, the width of the largest uint32_t; from_chars still reports overflow for
  // larger 10-digit values. The end check rejects trailing text such as "12x", and from_chars
  // accepts no sign or leading space.
  if (text.empty() || text.size() > 10) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// ---- Sections of key=value lines ----

struct Entry {
  std::string key;
  std::string value;
};

struct Section {
  std::string name;
  std::vector<Entry> entries;

  // Keys compare without regard to case, so "pinhash" finds PinHash. The first match wins.
  const std::string* Find(std::string_view key) const {
    for (const Entry& entry : entries) {
      if (EqualsNoCase(entry.key, key)) return &entry.value;
    }
    return nullptr;
  }
};

// Values may hold key material: wiped when the parse ends.
struct Sections {
  std::vector<Section> list;
  // Each value is wiped before its string is freed; keys and section names are not wiped.
  ~Sections() {
    for (Section& section : list) {
      for (Entry& entry : section.entries) Wipe(entry.value);
    }
  }
};

// Lines are counted from 1 for error messages, and blank lines and lines starting with ';' or '#'
// after trimming are skipped. On the first bad line the function sets error and returns false,
// leaving sections partly filled.
bool SplitSections(std::string_view text, Sections& sections, std::string& error) {
  size_t line_number = 0;
  while (!text.empty()) {
    ++line_number;
    const size_t end = text.find('\n');
    const std::string_view line = TrimLine(text.substr(0, end));
    // A last line without '\n' ends the loop by emptying text.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    const std::string where = "line " + std::to_string(line_number);
    if (line.front() == '[') {
      // "[]" fails the length check and a lone "[" fails the bracket check.
      if (line.back() != ']' || line.size() < 3) {
        error = where + ": bad section line";
        return false;
      }
      const std::string_view name = TrimLine(line.substr(1, line.size() - 2));
      // Section names compare ignoring case, so [Token1] and [token1] count as the same section.
      for (const Section& section : sections.list) {
        if (EqualsNoCase(section.name, name)) {
          error = where + ": section [" + std::string(name) + "] appears twice";
          return false;
        }
      }
      // The limit is checked before adding, so at most kMaxTokens sections are kept.
      if (sections.list.size() == kMaxTokens) {
        error = where + ": more than " + std::to_string(kMaxTokens) + " tokens";
        return false;
      }
      sections.list.push_back(Section{std::string(name), {}});
      continue;
    }
    const size_t equals = line.find('=');
    // A line like "=value" fails, and so does any key=value line that comes before the first
    // section header.
    if (sections.list.empty() || equals == std::string_view::npos || equals == 0) {
      error = where + ": not a key=value line in a section";
      return false;
    }
    Section& section = sections.list.back();
    // Only the first '=' splits the line, so a value may itself contain '='. Key and value are
    // trimmed separately.
    const std::string_view key = TrimLine(line.substr(0, equals));
    if (section.Find(key) != nullptr) {
      error = where + ": key " + std::string(key) + " appears twice";
      return false;
    }
    section.entries.push_back(
        Entry{std::string(key), std::string(TrimLine(line.substr(equals + 1)))});
  }
  return true;
}

// ---- Reading one token ----

class TokenReader {
 public:
  explicit TokenReader(const Section& section) : section_(section) {}

  bool Has(std::string_view key) const { return section_.Find(key) != nullptr; }

  // A missing key records an error and returns null.
  const std::string* Value(std::string_view key) {
    const std::string* value = section_.Find(key);
    if (value == nullptr) Fail(key, "missing");
    return value;
  }

  // Fails when the key is missing, does not parse, or falls outside [low, high]. When only the
  // range fails, out has already been overwritten.
  bool Uint(std::string_view key, uint32_t low, uint32_t high, uint32_t& out) {
    const std::string* value = Value(key);
    if (value == nullptr) return false;
    if (!ParseUint(*value, out) || out < low || out > high) return Fail(key, "out of range");
    return true;
  }

  bool Bytes(std::string_view key, size_t low, size_t high, std::vector<uint8_t>& out) {
    const std::string* value = Value(key);
    if (value == nullptr) return false;
    std::optional<std::vector<uint8_t>> bytes = BytesOfHex(*value);
    if (!bytes) return Fail(key, "not hexadecimal");
    out = std::move(*bytes);
    // The length is checked after decoding, so for PinHash (low = high = 32) only 32 decoded bytes
    // pass. out is assigned even when the length is wrong.
    if (out.size() < low || out.size() > high) return Fail(key, "wrong length");
    return true;
  }

  // Keeps only the first failure, so the error names the earliest problem found. It always returns
  // false, so callers can write return Fail(...).
  bool Fail(std::string_view key, std::string_view what) {
    if (error_.empty())
      error_ = "[" + section_.name + "] " + std::string(key) + ": " + std::string(what);
    return false;
  }

  const std::string& Error() const { return error_; }

 private:
  const Section& section_;
  std::string error_;
};

// Refuses an empty serial, one longer than kMaxSerialNumberLength, and any byte below 0x20 or
// equal to 0x7F. Bytes of 0x80 and above pass.
bool ValidSerialNumber(std::string_view serial) {
  if (serial.empty() || serial.size() > kMaxSerialNumberLength) return false;
  return std::none_of(serial.begin(), serial.end(),
                      [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// Requires degree m in 163..571, a of 0 or 1, and k1 from 1 to m-1. A trinomial has k2 = k3 = 0,
// otherwise k1 > k2 > k3 > 0 must hold: with m = 163, terms 7,6,3 pass and 3,6,7 fail.
bool ValidCurve(const TokenCurve& curve) {
  if (curve.m < 163 || curve.m > 571 || curve.a > 1) return false;
  if (curve.k1 == 0 || curve.k1 >= curve.m) return false;
  const bool trinomial = curve.k2 == 0 && curve.k3 == 0;
  return trinomial || (curve.k1 > curve.k2 && curve.k2 > curve.k3 && curve.k3 > 0);
}

// Accepts "k1" or "k1,k2,k3", trimming each piece. "7, 6, 3" gives 7,6,3 and "5" gives 5,0,0.
// "1,2" fails after the loop, and "1,2,3,4" fails when a fourth piece arrives with count already
// 3.
bool ReadCurveTerms(TokenReader& reader, TokenCurve& curve) {
  const std::string* value = reader.Value("CurveTerms");
  if (value == nullptr) return false;
  uint32_t terms[3] = {};
  size_t count = 0;
  std::string_view rest = *value;
  while (true) {
    const size_t comma = rest.find(',');
    // The count == 3 test comes first, so a fourth number never writes past terms.
    if (count == 3 || !ParseUint(TrimLine(rest.substr(0, comma)), terms[count])) {
      return reader.Fail("CurveTerms", "not one or three numbers");
    }
    ++count;
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  if (count == 2) return reader.Fail("CurveTerms", "not one or three numbers");
  curve.k1 = terms[0];
  curve.k2 = terms[1];
  curve.k3 = terms[2];
  return true;
}

// Every field is checked even after a failure, and ok is combined as check && ok so later checks
// still run. The reader keeps the first error, so the message names the earliest bad key.
bool ReadToken(const Section& section, TokenRecord& token, std::string& error) {
  TokenReader reader(section);
  bool ok = true;
  if (const std::string* serial = reader.Value("SerialNumber")) {
    token.serial_number = *serial;
    if (!ValidSerialNumber(*serial))
      ok = reader.Fail("SerialNumber", "empty, too long or control characters");
  } else {
    ok = false;
  }
  // Any one PIN key requires all three. With none of them, token.pin is left as it was.
  if (reader.Has("PinHash") || reader.Has("PinSalt") || reader.Has("PinIterations")) {
    ok = reader.Uint("PinIterations", 1, kMaxIterations, token.pin.iterations) && ok;
    ok = reader.Bytes("PinSalt", kMinSaltSize, kMaxSaltSize, token.pin.salt) && ok;
    ok = reader.Bytes("PinHash", kHashSize, kHashSize, token.pin.hash) && ok;
  }
  TokenCurve& curve = token.curve;
  ok = reader.Uint("CurveDegree", 163, 571, curve.m) && ok;
  ok = ReadCurveTerms(reader, curve) && ok;
  ok = reader.Uint("CurveA", 0, 1, curve.a) && ok;
  ok = reader.Bytes("CurveB", 1, kMaxNumberBytes, curve.b) && ok;
  ok = reader.Bytes("CurveOrder", 1, kMaxNumberBytes, curve.n) && ok;
  ok = reader.Bytes("BasePoint", 1, kMaxNumberBytes, curve.base_point) && ok;
  // ValidCurve runs only when every curve field parsed, and its failure is reported under
  // CurveTerms.
  if (ok && !ValidCurve(curve)) ok = reader.Fail("CurveTerms", "not a reduction polynomial");
  if (const std::string* order = reader.Value("ByteOrder")) {
    // "big" and "little" match ignoring case; any other value fails.
    token.big_endian = EqualsNoCase(*order, "big");
    if (!token.big_endian && !EqualsNoCase(*order, "little"))
      ok = reader.Fail("ByteOrder", "not little or big");
  } else {
    ok = false;
  }
  const bool clear = reader.Has("PrivateKey");
  const bool sealed = reader.Has("SealedPrivateKey");
  // Exactly one of PrivateKey and SealedPrivateKey must be present; both or neither fail.
  if (clear == sealed) {
    ok = reader.Fail("PrivateKey", "give either PrivateKey or SealedPrivateKey");
  } else if (clear) {
    std::vector<uint8_t> key;
    ok = reader.Bytes("PrivateKey", 1, kMaxNumberBytes, key) && ok;
    // The key is copied into SecretBytes and the temporary vector is then wiped.
    token.private_key = SecretBytes(key);
    Wipe(key);
  } else {
    ok = reader.Uint("StorageIterations", 1, kMaxIterations, token.storage_iterations) && ok;
    ok = reader.Bytes("StorageSalt", kMinSaltSize, kMaxSaltSize, token.storage_salt) && ok;
    // The sealed length must cover the nonce, at least one key byte and the tag, so the minimum is
    // 12 + 1 + 16 = 29 bytes.
    ok = reader.Bytes("SealedPrivateKey", kNonceSize + 1 + kTagSize,
                      kNonceSize + kMaxNumberBytes + kTagSize, token.sealed_key) &&
         ok;
  }
  if (!ok) error = reader.Error();
  return ok;
}

// ---- Key derivation and sealing ----

bool DeriveKey(std::span<const uint8_t> password, std::span<const uint8_t> salt,
               uint32_t iterations, uint8_t (&out)[kHashSize]) {
  // Derives kHashSize bytes with HMAC-SHA256. Sizes and the iteration count are narrowed to int,
  // and the function returns false when OpenSSL reports failure.
  return PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(password.data()),
                           static_cast<int>(password.size()), salt.data(),
                           static_cast<int>(salt.size()), static_cast<int>(iterations),
                           EVP_sha256(), kHashSize, out) == 1;
}

std::vector<uint8_t> RandomBytes(size_t size) {
  std::vector<uint8_t> bytes(size);
  // Throws rather than return a salt or nonce that was not filled.
  if (RAND_bytes(bytes.data(), static_cast<int>(size)) != 1) throw Error("No random bytes");
  return bytes;
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// The random nonce starts the output and also serves as the GCM IV; the ciphertext follows and
// then the tag, so UnsealPrivateKey can split the result at fixed offsets.
std::vector<uint8_t> Seal(std::span<const uint8_t> key_bytes, std::span<const uint8_t> password,
                          std::span<const uint8_t> salt, uint32_t iterations) {
  uint8_t key[kHashSize];
  if (!DeriveKey(password, salt, iterations, key)) throw Error("Cannot derive the storage key");
  std::vector<uint8_t> sealed = RandomBytes(kNonceSize);
  // Resizing keeps the 12 nonce bytes already at the front.
  sealed.resize(kNonceSize + key_bytes.size() + kTagSize);
  CipherContext ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  int length = 0;
  const bool ok =
      ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key, sealed.data()) == 1 &&
      EVP_EncryptUpdate(ctx.get(), sealed.data() + kNonceSize, &length, key_bytes.data(),
                        static_cast<int>(key_bytes.size())) == 1 &&
      EVP_EncryptFinal_ex(ctx.get(), sealed.data() + kNonceSize + length, &length) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize,
                          sealed.data() + kNonceSize + key_bytes.size()) == 1;
  // The derived key is wiped before any throw.
  Wipe(key);
  if (!ok) throw Error("Cannot seal the private key");
  return sealed;
}

}  // namespace

// Applies the same limits the parser enforces and throws Error on any bad field. One iteration
// count serves both the PIN hash and the sealing.
TokenRecord MakeTokenRecord(const SoftTokenSpec& spec) {
  if (!ValidSerialNumber(spec.serial_number)) throw Error("Bad token serial number");
  if (!ValidCurve(spec.curve) || spec.curve.b.empty() || spec.curve.n.empty() ||
      spec.curve.base_point.empty() || spec.curve.b.size() > kMaxNumberBytes ||
      spec.curve.n.size() > kMaxNumberBytes || spec.curve.base_point.size() > kMaxNumberBytes) {
    throw Error("Bad token curve");
  }
  if (spec.private_key.empty() || spec.private_key.size() > kMaxNumberBytes) {
    throw Error("Bad token private key");
  }
  if (spec.iterations == 0 || spec.iterations > kMaxIterations) throw Error("Bad iteration count");
  const auto bytes = [](const std::string& text) {
    return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  };
  TokenRecord token;
  token.serial_number = spec.serial_number;
  // An empty PIN leaves token.pin unset, so FormatTokenFile writes no PIN lines.
  if (!spec.pin.empty()) {
    token.pin.iterations = spec.iterations;
    token.pin.salt = RandomBytes(kSaltSize);
    uint8_t hash[kHashSize];
    if (!DeriveKey(bytes(spec.pin), token.pin.salt, spec.iterations, hash)) {
      throw Error("Cannot hash the PIN");
    }
    token.pin.hash.assign(hash, hash + kHashSize);
  }
  token.curve = spec.curve;
  token.big_endian = spec.big_endian;
  // Without a storage password, the key is kept in the clear and written as PrivateKey.
  if (spec.storage_password.empty()) {
    token.private_key = SecretBytes(spec.private_key);
  } else {
    token.storage_iterations = spec.iterations;
    token.storage_salt = RandomBytes(kSaltSize);
    token.sealed_key =
        Seal(spec.private_key, bytes(spec.storage_password), token.storage_salt, spec.iterations);
  }
  return token;
}

// An empty check accepts any password. Otherwise the function derives a hash with the stored salt
// and iterations and compares it in constant time. A stored hash of the wrong length fails.
bool CheckPassword(const PasswordCheck& check, std::span<const uint8_t> password) {
  if (check.empty()) return true;
  uint8_t hash[kHashSize];
  if (check.hash.size() != kHashSize || !DeriveKey(password, check.salt, check.iterations, hash)) {
    return false;
  }
  const bool same = CRYPTO_memcmp(hash, check.hash.data(), kHashSize) == 0;
  Wipe(hash);
  return same;
}

bool UnsealPrivateKey(const TokenRecord& token, std::span<const uint8_t> password,
                      SecretBytes& key) {
  // An unsealed token ignores the password and returns a copy of the key.
  if (!token.Sealed()) {
    key = token.private_key;
    return true;
  }
  // At least one ciphertext byte is required, which also keeps the size computed below from
  // underflowing.
  if (token.sealed_key.size() <= kNonceSize + kTagSize) return false;
  uint8_t derived[kHashSize];
  if (!DeriveKey(password, token.storage_salt, token.storage_iterations, derived)) return false;
  const size_t size = token.sealed_key.size() - kNonceSize - kTagSize;
  SecretBytes clear(size);
  // The tag is the last 16 bytes, and the first 12 bytes are passed as the IV.
  std::vector<uint8_t> tag(token.sealed_key.end() - kTagSize, token.sealed_key.end());
  CipherContext ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  int length = 0;
  const bool ok =
      ctx &&
      EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, derived, token.sealed_key.data()) ==
          1 &&
      EVP_DecryptUpdate(ctx.get(), clear.data(), &length, token.sealed_key.data() + kNonceSize,
                        static_cast<int>(size)) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) == 1 &&
      EVP_DecryptFinal_ex(ctx.get(), clear.data() + length, &length) == 1;
  Wipe(derived);
  if (!ok) return false;
  key = std::move(clear);
  return true;
}

// Names the sections Token1, Token2 and so on in vector order, using the keys ReadToken expects. A
// trinomial is written as one term, any other curve as three.
std::string FormatTokenFile(const std::vector<TokenRecord>& tokens) {
  std::string text = "; Software key tokens, one section per token in device order.\n";
  for (size_t i = 0; i < tokens.size(); ++i) {
    const TokenRecord& token = tokens[i];
    const TokenCurve& curve = token.curve;
    text += "\n[Token" + std::to_string(i + 1) + "]\n";
    text += "SerialNumber=" + token.serial_number + "\n";
    if (!token.pin.empty()) {
      text += "PinIterations=" + std::to_string(token.pin.iterations) + "\n";
      text += "PinSalt=" + Hex(token.pin.salt) + "\n";
      text += "PinHash=" + Hex(token.pin.hash) + "\n";
    }
    text += "CurveDegree=" + std::to_string(curve.m) + "\n";
    text += "CurveTerms=" + std::to_string(curve.k1);
    if (curve.k2 != 0 || curve.k3 != 0) {
      text += "," + std::to_string(curve.k2) + "," + std::to_string(curve.k3);
    }
    text += "\nCurveA=" + std::to_string(curve.a) + "\n";
    text += "CurveB=" + Hex(curve.b) + "\n";
    text += "CurveOrder=" + Hex(curve.n) + "\n";
    text += "BasePoint=" + Hex(curve.base_point) + "\n";
    text += std::string("ByteOrder=") + (token.big_endian ? "big" : "little") + "\n";
    if (token.Sealed()) {
      text += "StorageIterations=" + std::to_string(token.storage_iterations) + "\n";
      text += "StorageSalt=" + Hex(token.storage_salt) + "\n";
      text += "SealedPrivateKey=" + Hex(token.sealed_key) + "\n";
    } else {
      text += "PrivateKey=" + Hex(token.private_key.span()) + "\n";
    }
  }
  return text;
}

// Writes to path + ".tmp" with mode 0600 and then renames it over path, so readers see either the
// old file or the whole new one. On failure the temporary file is removed and the function returns
// false. The text, which may hold a clear key, is wiped in every case.
bool SaveTokenFile(const std::string& path, const std::vector<TokenRecord>& tokens) {
  std::string text = FormatTokenFile(tokens);
  const std::string temporary = path + ".tmp";
  bool ok = false;
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd >= 0) {
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
      // A write interrupted by a signal is retried. A zero or failed write stops the loop with
      // done short, so ok becomes false.
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) break;
      done += static_cast<size_t>(wrote);
    }
    ok = close(fd) == 0 && done == text.size();
    ok = ok && rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) unlink(temporary.c_str());
  }
  Wipe(text);
  return ok;
}

// Refuses oversized text before splitting. Records go into a local vector that is moved out only
// when every section reads, so tokens is unchanged on failure.
bool ParseTokenFile(std::string_view text, std::vector<TokenRecord>& tokens, std::string& error) {
  if (text.size() > kMaxTokenFileSize) {
    error = "token file larger than " + std::to_string(kMaxTokenFileSize) + " bytes";
    return false;
  }
  Sections sections;
  if (!SplitSections(text, sections, error)) return false;
  std::vector<TokenRecord> read(sections.list.size());
  for (size_t i = 0; i < read.size(); ++i) {
    if (!ReadToken(sections.list[i], read[i], error)) return false;
  }
  tokens = std::move(read);
  return true;
}

TokenFileStatus LoadTokenFile(const std::string& path, std::vector<TokenRecord>& tokens,
                              std::string& error) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // A file that does not exist is kMissing, not an error; error is set only for kBad.
    if (errno == ENOENT) return TokenFileStatus::kMissing;
    error = "cannot open the token file";
    return TokenFileStatus::kBad;
  }
  // Reserved once, so that no growth leaves an unwiped copy of the key material behind.
  std::string text;
  char chunk[4096];
  // The capacity covers the limit plus one chunk, the most the loop can hold before it stops.
  text.reserve(kMaxTokenFileSize + sizeof chunk);
  bool ok = true;
  while (true) {
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ok = false;
    if (got <= 0) break;
    text.append(chunk, static_cast<size_t>(got));
    // The loop stops once the text is over the limit, and ParseTokenFile then rejects it by size.
    if (text.size() > kMaxTokenFileSize) break;
  }
  close(fd);
  // The stack chunk held file bytes too, so it is wiped as well.
  Wipe(chunk);
  if (!ok) error = "cannot read the token file";
  ok = ok && ParseTokenFile(text, tokens, error);
  Wipe(text);
  return ok ? TokenFileStatus::kLoaded : TokenFileStatus::kBad;
}

}  // namespace quillon::token
