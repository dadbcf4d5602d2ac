/*
 * Loads the biometric library named by the caller, finds its capture function and calls it twice:
 * once with no buffer to learn the record's size, then with a buffer of that size. The result
 * tells a library that could not be used (loaded false) apart from a capture that failed (loaded
 * true, no record).
 */
#include "pages/mailboxes/biometric.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <memory>

#include "platform/dynamic_library.h"

namespace quillon::pages {
namespace {

// The library's capture function: with no buffer it gives the record's size; with a buffer of
// that size it captures the record. 0 on success.
using TBioGetBirGui = int (*)(uint8_t* buffer, uint32_t* size);
constexpr char kCaptureFunction[] = "BioGetBIR_GUI";

// A bare name (no '/') is tried beside the running program when a Qt application exists. A path,
// or a name not found there, goes to the loader as given.
std::unique_ptr<platform::DynamicLibrary> LoadBiometricLibrary(const std::string& library) {
  if (library.find('/') == std::string::npos && QCoreApplication::instance() != nullptr) {
    const QString beside =
        QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromStdString(library));
    if (QFileInfo::exists(beside)) return platform::LoadDynamicLibrary(beside.toStdString());
  }
  return platform::LoadDynamicLibrary(library);
}

}  // namespace

TBiometricCapture CaptureBiometric(const std::string& library) {
  TBiometricCapture result;
  const std::unique_ptr<platform::DynamicLibrary> loaded = LoadBiometricLibrary(library);
  if (!loaded) return result;
  const auto capture = loaded->Function<TBioGetBirGui>(kCaptureFunction);
  if (capture == nullptr) return result;
  result.loaded = true;
  uint32_t size = 0;
  if (capture(nullptr, &size) != 0 || size == 0) return result;
  std::string record(size, '\0');
  if (capture(reinterpret_cast<uint8_t*>(record.data()), &size) != 0) return result;
  // The record is cut to the size the second call reports and never grows past the buffer.
  record.resize(std::min<size_t>(size, record.size()));
  result.record = std::move(record);
  return result;
}

}  // namespace quillon::pages
