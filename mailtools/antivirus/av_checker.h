#pragma once
// Virus checkers: the abstract checker with the message and stream operations the server runs
// through every checker, the checker backed by a plug-in library (qav_plugin.h) and the built-in
// test checker. The console only asks a checker for its name, version and state, lets it set
// itself up and keeps its configuration data; the server runs the checks.
//
// Result codes: 0 clean (for a cure: nothing to do), 1 and 2 a detection of two kinds, -1 not
// supported by the checker, -2 detected and cannot be cured, -3 the checker failed (a missing
// function, or an error inside it). A failure is never taken for a clean result: the message
// operations report -3 when nothing worse was found, and a part they could not examine is copied
// unchanged, never dropped.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/stream.h"
#include "mailtools/antivirus/qav_plugin.h"
#include "mailtools/message/rfc_message.h"

namespace quillon::platform {
class DynamicLibrary;
}

namespace quillon {

inline constexpr int32_t kAvClean = 0;
inline constexpr int32_t kAvDetected = 1;
inline constexpr int32_t kAvDetectedOther = 2;
inline constexpr int32_t kAvNotSupported = -1;
inline constexpr int32_t kAvIncurable = -2;
inline constexpr int32_t kAvFailed = -3;

// Reports are cut to this many characters.
inline constexpr size_t kAvReportLimit = 1024;

class TAVChecker {
 public:
  virtual ~TAVChecker() = default;
  TAVChecker(const TAVChecker&) = delete;
  TAVChecker& operator=(const TAVChecker&) = delete;

  // The class name as the checker list file names it.
  virtual const char* ClassName() const = 0;
  virtual std::unique_ptr<TAVChecker> Clone() const = 0;

  // Checks every part of a parsed message that can carry a virus; the reports of the parts that
  // were not clean are appended to report. The result: the first detection, else -3 when a
  // part could not be examined, else 0.
  int32_t CheckMessage(TRFCMessage& message, std::string& report);
  // Rebuilds the message into out with infected parts cured, or replaced by a notice when they
  // cannot be (always in remove-only mode). Nothing is written while every part is clean, so a
  // clean message leaves out empty. The result: -2 when a part was replaced, else the first
  // cure, else -3 when a part could not be examined (and was copied unchanged), else 0.
  int32_t CureMessage(TRFCMessage& message, TStream& out, bool remove_only, std::string& report);
  // The whole stream through whichever check the checker offers; 0 when it offers none.
  int32_t CheckStream(TStream& stream, std::string& report, std::string_view object_name);
  // Cured content goes to out (nothing for a clean stream).
  int32_t CureStream(TStream& in, TStream& out, std::string_view object_name, std::string& report);

  virtual std::string Description() const { return "Generic AV plug-in"; }
  virtual void Load(const std::string& parameter) = 0;
  virtual void Unload() = 0;
  virtual std::string Name() = 0;
  virtual bool ComNeeded() { return false; }
  virtual std::string Parameter() const { return {}; }
  virtual std::string Version() = 0;
  virtual std::string LoadedPath() const { return "(none)"; }
  virtual int32_t SetCfgData(const void*, int32_t) { return 0; }
  virtual int32_t GetCfgData(void*, int32_t*) { return 0; }
  virtual bool ConfigNeeded() { return false; }
  virtual bool Status() = 0;
  virtual bool Setup() = 0;
  virtual bool MemoryChecking() = 0;
  virtual bool FileChecking() = 0;
  virtual bool StreamChecking() = 0;
  virtual int32_t CheckFile(const std::string& path, std::string& report,
                            std::string_view object_name) = 0;
  virtual int32_t CureFile(const std::string& path, std::string& report) = 0;
  virtual int32_t CheckMemory(const uint8_t* data, int32_t size, std::string& report) = 0;
  // Cures data in place; size may shrink.
  virtual int32_t CureMemory(uint8_t* data, int32_t& size, std::string& report) = 0;
  virtual int32_t CheckStreamContent(TStream& stream, std::string& report,
                                     std::string_view object_name) = 0;
  virtual int32_t CureStreamContent(TStream& in, TStream& out, std::string_view object_name,
                                    std::string& report) = 0;

  // The configuration data last read from the checker (or from the checker list file).
  const std::vector<uint8_t>& CfgData() const { return cfg_data_; }
  void SetStoredCfgData(std::vector<uint8_t> data) { cfg_data_ = std::move(data); }
  // Asks the checker for its configuration data and keeps it: kept only when the checker
  // answers with a size above 0.
  void ReadCfgData();

 protected:
  TAVChecker() = default;

 private:
  std::vector<uint8_t> cfg_data_;
};

// The built-in checker for trying out the server's handling: it finds the markers
// "abracadabra" (1), "abracracadabra" (1) and "abraquakazyabra" (2) through the stream
// functions, and cures the first by overwriting it with "#".
class TSampleAVChecker : public TAVChecker {
 public:
  static constexpr char kClassName[] = "TSampleAVChecker";
  const char* ClassName() const override { return kClassName; }
  std::unique_ptr<TAVChecker> Clone() const override;
  void Load(const std::string&) override {}
  void Unload() override {}
  std::string Name() override { return "Sample Virus Checker (testing only)"; }
  std::string Version() override { return "1.0"; }
  int32_t SetCfgData(const void*, int32_t) override { return kAvNotSupported; }
  int32_t GetCfgData(void*, int32_t*) override { return kAvNotSupported; }
  bool Status() override { return true; }
  bool Setup() override { return false; }
  bool MemoryChecking() override { return false; }
  bool FileChecking() override { return false; }
  bool StreamChecking() override { return true; }
  int32_t CheckFile(const std::string&, std::string&, std::string_view) override {
    return kAvNotSupported;
  }
  int32_t CureFile(const std::string&, std::string&) override { return kAvNotSupported; }
  int32_t CheckMemory(const uint8_t*, int32_t, std::string&) override { return kAvNotSupported; }
  int32_t CureMemory(uint8_t*, int32_t&, std::string&) override { return kAvNotSupported; }
  int32_t CheckStreamContent(TStream& stream, std::string& report,
                             std::string_view object_name) override;
  int32_t CureStreamContent(TStream& in, TStream& out, std::string_view object_name,
                            std::string& report) override;
};

// A checker backed by a plug-in library. A library that cannot be loaded leaves a checker
// without functions: named "Generic DLL plug-in", version "(unknown)", status false.
class TAVDLLPlugin : public TAVChecker {
 public:
  static constexpr char kClassName[] = "TAVDLLPlugin";
  TAVDLLPlugin();
  ~TAVDLLPlugin() override;

  const char* ClassName() const override { return kClassName; }
  // Shares the library, which this checker must outlive, and hands it the configuration data.
  std::unique_ptr<TAVChecker> Clone() const override;
  // A path without a slash is looked for in the plug-in folder first (the current folder).
  void Load(const std::string& parameter) override;
  void Unload() override;
  bool Loaded() const { return library_ != nullptr; }
  std::string Name() override;
  bool ComNeeded() override;
  std::string Parameter() const override { return path_; }
  std::string Version() override;
  std::string LoadedPath() const override { return loaded_path_; }
  int32_t SetCfgData(const void* data, int32_t size) override;
  int32_t GetCfgData(void* buffer, int32_t* size) override;
  bool ConfigNeeded() override;
  bool Status() override;
  bool Setup() override;
  bool MemoryChecking() override;
  bool FileChecking() override;
  bool StreamChecking() override;
  int32_t CheckFile(const std::string& path, std::string& report,
                    std::string_view object_name) override;
  int32_t CureFile(const std::string& path, std::string& report) override;
  int32_t CheckMemory(const uint8_t* data, int32_t size, std::string& report) override;
  int32_t CureMemory(uint8_t* data, int32_t& size, std::string& report) override;
  int32_t CheckStreamContent(TStream& stream, std::string& report,
                             std::string_view object_name) override;
  int32_t CureStreamContent(TStream& in, TStream& out, std::string_view object_name,
                            std::string& report) override;

 private:
  struct Entries;
  std::string Text(void* function, const char* fallback);
  bool Yes(void* function);

  std::string path_;
  std::string loaded_path_;
  std::shared_ptr<platform::DynamicLibrary> library_;
  bool clone_ = false;
  std::unique_ptr<Entries> entries_;
};

}  // namespace quillon
