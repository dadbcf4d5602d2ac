/*
 * Wraps a plug-in shared library as a TAVChecker. Load opens the library (for a bare name it tries
 * "./name" first), fills Entries with each QAV_ export it finds, and calls the plug-in's
 * initializer; Unload calls the uninitializer and drops the library. Clones share the loaded
 * library through library_ and never initialize or uninitialize it, so only the original starts
 * and stops the plug-in. Every call into the plug-in goes through Guarded, and a missing export
 * gives a fallback text, false, or kAvFailed. Streams reach the plug-in through TStreamAdapter,
 * and fixed-size result buffers become reports capped at kAvReportLimit.
 */
#include <algorithm>
#include <cstring>
#include <filesystem>

#include "mailtools/antivirus/av_checker.h"
#include "platform/codepage.h"
#include "platform/dynamic_library.h"

namespace quillon {

namespace {

// A plug-in's view of one of our streams; it does not own the stream.
struct TStreamAdapter : QavStream {
  // Every adapter points at the same static table. The plug-in gets the adapter's address as a
  // QavStream*, and each callback casts it back to reach the wrapped stream.
  explicit TStreamAdapter(TStream& target) : stream(target) { functions = &kFunctions; }
  TStream& stream;

  static TStream& Of(QavStream* self) { return static_cast<TStreamAdapter*>(self)->stream; }
  // A negative count from the stream gives 1 with zero bytes done. Any count of 0 or more is
  // success, so the end of the data reads as 0 bytes with code 0.
  static int32_t Read(QavStream* self, void* buffer, uint32_t count, uint32_t* done) {
    const int64_t n = Of(self).Read(buffer, count);
    if (done) *done = n > 0 ? static_cast<uint32_t>(n) : 0;
    return n < 0 ? 1 : 0;
  }
  // Only a full write succeeds. For example, count 100 with 60 written sets done to 60 and returns
  // 1.
  static int32_t Write(QavStream* self, const void* buffer, uint32_t count, uint32_t* done) {
    const int64_t n = Of(self).Write(buffer, count);
    if (done) *done = n > 0 ? static_cast<uint32_t>(n) : 0;
    return n == count ? 0 : 1;
  }
  static int32_t Seek(QavStream* self, int64_t offset, int32_t origin, uint64_t* position) {
    // Origins 0 to 2 are cast straight to SeekOrigin, so the plug-in's origin numbers are taken to
    // be SeekOrigin's first three values.
    if (origin < 0 || origin > 2) return 1;
    const int64_t at = Of(self).Seek(offset, static_cast<SeekOrigin>(origin));
    if (at < 0) return 1;
    if (position) *position = static_cast<uint64_t>(at);
    return 0;
  }
  static int32_t Size(QavStream* self, uint64_t* size) {
    const int64_t n = Of(self).GetSize();
    if (n < 0) return 1;
    if (size) *size = static_cast<uint64_t>(n);
    return 0;
  }
  static constexpr QavStreamFunctions kFunctions = {Read, Write, Seek, Size};
};

// Stops at kAvReportLimit characters when no terminator comes sooner.
std::string NarrowReport(const char* buffer) {
  return std::string(buffer, strnlen(buffer, kAvReportLimit));
}

// The same limit is counted in UTF-16 units before the text is converted through the platform code
// page.
std::string WideReport(const char16_t* buffer) {
  size_t length = 0;
  while (length < kAvReportLimit && buffer[length] != 0) ++length;
  return platform::WideToAnsi(std::u16string_view(buffer, length));
}

// Runs a call into the plug-in: an exception raised inside it gives -3.
template <typename Call>
int32_t Guarded(Call call) {
  // Only exceptions that reach this frame as C++ exceptions are caught; the plug-in's own return
  // codes pass through unchanged.
  try {
    return call();
  } catch (...) {
    return kAvFailed;
  }
}

}  // namespace

// The exports in the order they are looked up.
struct TAVDLLPlugin::Entries {
  QAV_GetName_t get_name = nullptr;
  QAV_Initialize_t initialize = nullptr;
  QAV_Uninitialize_t uninitialize = nullptr;
  QAV_ComNeeded_t com_needed = nullptr;
  QAV_GetVersion_t get_version = nullptr;
  QAV_ConfigNeeded_t config_needed = nullptr;
  QAV_GetStatus_t get_status = nullptr;
  QAV_Setup_t setup = nullptr;
  QAV_MemoryChecking_t memory_checking = nullptr;
  QAV_FileChecking_t file_checking = nullptr;
  QAV_StreamChecking_t stream_checking = nullptr;
  QAV_SetCfgData_t set_cfg_data = nullptr;
  QAV_GetCfgData_t get_cfg_data = nullptr;
  QAV_CheckFile_t check_file = nullptr;
  QAV_CureFile_t cure_file = nullptr;
  QAV_CheckMemory_t check_memory = nullptr;
  QAV_CureMemory_t cure_memory = nullptr;
  QAV_CheckStream_t check_stream = nullptr;
  QAV_CureStream_t cure_stream = nullptr;
  QAV_CheckStreamEx_t check_stream_ex = nullptr;
  QAV_CureStreamEx_t cure_stream_ex = nullptr;

  // A name the library does not export leaves its field null. The lambda takes the pointer type
  // from the field itself, so each name is looked up with the type of the field it fills.
  void LookUp(const platform::DynamicLibrary& library) {
    auto find = [&library](auto& entry, const char* name) {
      entry = library.Function<std::remove_reference_t<decltype(entry)>>(name);
    };
    find(get_name, "QAV_GetName");
    find(initialize, "QAV_Initialize");
    find(uninitialize, "QAV_Uninitialize");
    find(com_needed, "QAV_ComNeeded");
    find(get_version, "QAV_GetVersion");
    find(config_needed, "QAV_ConfigNeeded");
    find(get_status, "QAV_GetStatus");
    find(setup, "QAV_Setup");
    find(memory_checking, "QAV_MemoryChecking");
    find(file_checking, "QAV_FileChecking");
    find(stream_checking, "QAV_StreamChecking");
    find(set_cfg_data, "QAV_SetCfgData");
    find(get_cfg_data, "QAV_GetCfgData");
    find(check_file, "QAV_CheckFile");
    find(cure_file, "QAV_CureFile");
    find(check_memory, "QAV_CheckMemory");
    find(cure_memory, "QAV_CureMemory");
    find(check_stream, "QAV_CheckStream");
    find(cure_stream, "QAV_CureStream");
    find(check_stream_ex, "QAV_CheckStreamEx");
    find(cure_stream_ex, "QAV_CureStreamEx");
  }
};

// Entries is allocated once and later reset in place, never replaced.
TAVDLLPlugin::TAVDLLPlugin() : entries_(std::make_unique<Entries>()) {}

TAVDLLPlugin::~TAVDLLPlugin() {
  // For a clone this only drops its share of the library.
  Unload();
}

// clone_ is set before Load, so Load reuses the shared library_ instead of opening the file again
// and skips the initializer. Stored configuration data is copied and pushed into the plug-in;
// SetCfgData's result is not checked.
std::unique_ptr<TAVChecker> TAVDLLPlugin::Clone() const {
  auto clone = std::make_unique<TAVDLLPlugin>();
  clone->clone_ = true;
  clone->library_ = library_;
  clone->Load(path_);
  if (!CfgData().empty()) {
    clone->SetStoredCfgData(CfgData());
    clone->SetCfgData(CfgData().data(), static_cast<int32_t>(CfgData().size()));
  }
  return clone;
}

void TAVDLLPlugin::Load(const std::string& parameter) {
  *entries_ = Entries{};
  path_ = parameter;
  // A plug-in named without a folder is looked for in the plug-in folder (the current folder in
  // the console) first, then where the system looks for libraries.
  const std::string first = parameter.find('/') == std::string::npos ? "./" + parameter : parameter;
  loaded_path_.clear();
  if (!clone_) {
    // The previous library is released before the new one is opened.
    library_.reset();
    std::string path = first;
    std::shared_ptr<platform::DynamicLibrary> library = platform::LoadDynamicLibrary(path);
    // The second try happens only when the first path differed from the parameter and the
    // parameter is not empty.
    if (!library && path != parameter && !parameter.empty()) {
      path = parameter;
      library = platform::LoadDynamicLibrary(path);
    }
    if (!library) return;
    library_ = std::move(library);
    loaded_path_ = path;
  } else if (library_) {
    // A clone records the "./" form, which may not be the path the original actually loaded.
    loaded_path_ = first;
  }
  if (!library_) return;
  entries_->LookUp(*library_);
  // The initializer's result is ignored.
  if (!clone_ && entries_->initialize) Guarded([&] { return entries_->initialize(); });
}

void TAVDLLPlugin::Unload() {
  // Only the instance that loaded the library uninitializes it; clones just drop their reference.
  if (!clone_ && library_ && entries_->uninitialize)
    Guarded([&] { return entries_->uninitialize(); });
  library_.reset();
  *entries_ = Entries{};
}

// The getter is called twice: first with a null buffer and -1 to get the length, which must be 1
// to 1024, then again to fill a buffer of that length. A result of 0 or less gives the fallback.
// The text is then cut at its first zero, so a length of 12 holding "Scanner X" ends up 9
// characters long.
std::string TAVDLLPlugin::Text(void* function, const char* fallback) {
  auto get = reinterpret_cast<QAV_GetName_t>(function);
  if (get == nullptr) return fallback;
  std::string text;
  const int32_t result = Guarded([&] {
    const int32_t length = get(nullptr, -1);
    if (length < 1 || length > 1024) return 0;
    text.assign(static_cast<size_t>(length), ' ');
    return get(text.data(), length);
  });
  if (result <= 0) return fallback;
  text.resize(strnlen(text.c_str(), text.size()));
  return text;
}

// Only a return of exactly 0 counts as yes; a missing export is no.
bool TAVDLLPlugin::Yes(void* function) {
  auto ask = reinterpret_cast<QAV_ComNeeded_t>(function);
  return ask != nullptr && Guarded([&] { return ask(); }) == 0;
}

std::string TAVDLLPlugin::Name() {
  return Text(reinterpret_cast<void*>(entries_->get_name), "Generic DLL plug-in");
}

std::string TAVDLLPlugin::Version() {
  return Text(reinterpret_cast<void*>(entries_->get_version), "(unknown)");
}

bool TAVDLLPlugin::ComNeeded() {
  return Yes(reinterpret_cast<void*>(entries_->com_needed));
}

bool TAVDLLPlugin::ConfigNeeded() {
  return Yes(reinterpret_cast<void*>(entries_->config_needed));
}

bool TAVDLLPlugin::Status() {
  return Yes(reinterpret_cast<void*>(entries_->get_status));
}

bool TAVDLLPlugin::Setup() {
  return Yes(reinterpret_cast<void*>(entries_->setup));
}

// A capability needs both the plug-in's own answer and at least one export of that kind.
bool TAVDLLPlugin::MemoryChecking() {
  return Yes(reinterpret_cast<void*>(entries_->memory_checking)) &&
         (entries_->check_memory || entries_->cure_memory);
}

bool TAVDLLPlugin::FileChecking() {
  return Yes(reinterpret_cast<void*>(entries_->file_checking)) &&
         (entries_->check_file || entries_->cure_file);
}

// Either the plain or the Ex form of check or cure is enough.
bool TAVDLLPlugin::StreamChecking() {
  return Yes(reinterpret_cast<void*>(entries_->stream_checking)) &&
         (entries_->cure_stream || entries_->check_stream || entries_->cure_stream_ex ||
          entries_->check_stream_ex);
}

int32_t TAVDLLPlugin::SetCfgData(const void* data, int32_t size) {
  if (!entries_->set_cfg_data) return kAvFailed;
  return Guarded([&] { return entries_->set_cfg_data(data, size); });
}

int32_t TAVDLLPlugin::GetCfgData(void* buffer, int32_t* size) {
  if (!entries_->get_cfg_data) return kAvFailed;
  return Guarded([&] { return entries_->get_cfg_data(buffer, size); });
}

// The object name is not passed to the plug-in for file checks.
int32_t TAVDLLPlugin::CheckFile(const std::string& path, std::string& report, std::string_view) {
  report.clear();
  if (!entries_->check_file) return kAvFailed;
  // Zeroing the buffer means a plug-in that writes nothing leaves an empty report. Forcing the
  // last character to zero after the call bounds the report read from it.
  char result[kQavResultSize] = {};
  const int32_t code = Guarded([&] { return entries_->check_file(path.c_str(), result); });
  result[kQavResultSize - 1] = 0;
  report = NarrowReport(result);
  return code;
}

int32_t TAVDLLPlugin::CureFile(const std::string& path, std::string& report) {
  report.clear();
  if (!entries_->cure_file) return kAvFailed;
  char result[kQavResultSize] = {};
  const int32_t code = Guarded([&] { return entries_->cure_file(path.c_str(), result); });
  result[kQavResultSize - 1] = 0;
  report = NarrowReport(result);
  return code;
}

int32_t TAVDLLPlugin::CheckMemory(const uint8_t* data, int32_t size, std::string& report) {
  report.clear();
  if (!entries_->check_memory) return kAvFailed;
  char result[kQavResultSize] = {};
  const int32_t code = Guarded([&] { return entries_->check_memory(data, size, result); });
  result[kQavResultSize - 1] = 0;
  report = NarrowReport(result);
  return code;
}

int32_t TAVDLLPlugin::CureMemory(uint8_t* data, int32_t& size, std::string& report) {
  report.clear();
  if (!entries_->cure_memory) return kAvFailed;
  char result[kQavResultSize] = {};
  // The size the plug-in reports is clamped to the original: a negative or larger value falls back
  // to the given size.
  const int32_t given = size;
  const int32_t code = Guarded([&] { return entries_->cure_memory(data, &size, result); });
  // The data cannot grow in place.
  if (size < 0 || size > given) size = given;
  result[kQavResultSize - 1] = 0;
  report = NarrowReport(result);
  return code;
}

// The stream is rewound first. The Ex export is preferred: it takes the object name as UTF-16 and
// reports in UTF-16, which is converted back.
int32_t TAVDLLPlugin::CheckStreamContent(TStream& stream, std::string& report,
                                         std::string_view object_name) {
  report.clear();
  stream.SetPosition(0);
  TStreamAdapter adapter(stream);
  if (entries_->check_stream_ex) {
    char16_t result[kQavResultSize] = {};
    const std::u16string name = platform::AnsiToWide(object_name);
    const int32_t code =
        Guarded([&] { return entries_->check_stream_ex(&adapter, result, name.c_str()); });
    result[kQavResultSize - 1] = 0;
    report = WideReport(result);
    return code;
  }
  if (!entries_->check_stream) return kAvFailed;
  char result[kQavResultSize] = {};
  const int32_t code = Guarded([&] { return entries_->check_stream(&adapter, result); });
  result[kQavResultSize - 1] = 0;
  report = NarrowReport(result);
  return code;
}

// Only the input is rewound; the plug-in writes to the output from its current position.
int32_t TAVDLLPlugin::CureStreamContent(TStream& in, TStream& out, std::string_view object_name,
                                        std::string& report) {
  report.clear();
  in.SetPosition(0);
  TStreamAdapter input(in);
  TStreamAdapter output(out);
  if (entries_->cure_stream_ex) {
    char16_t result[kQavResultSize] = {};
    const std::u16string name = platform::AnsiToWide(object_name);
    const int32_t code =
        Guarded([&] { return entries_->cure_stream_ex(&input, &output, result, name.c_str()); });
    result[kQavResultSize - 1] = 0;
    report = WideReport(result);
    return code;
  }
  if (!entries_->cure_stream) return kAvFailed;
  char result[kQavResultSize] = {};
  const int32_t code = Guarded([&] { return entries_->cure_stream(&input, &output, result); });
  result[kQavResultSize - 1] = 0;
  report = NarrowReport(result);
  return code;
}

}  // namespace quillon
