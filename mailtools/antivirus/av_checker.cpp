/*
 * Carries out the stream operations of TAVChecker by sending a stream to the first check the
 * checker offers: its own stream check, then a full copy in memory, then a temporary file. ReadAll
 * and StreamHolds both rewind the stream to 0 before reading, so callers need not reset its
 * position. The sample checker works only through the stream functions. It finds its markers with
 * StreamHolds and cures the plain marker by overwriting it in a full copy of the stream.
 */
#include "mailtools/antivirus/av_checker.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "av_files.h"

namespace quillon {

namespace {

constexpr size_t kWindow = 16384;

// The stream from 0 to its end.
std::vector<uint8_t> ReadAll(TStream& stream) {
  stream.SetPosition(0);
  std::vector<uint8_t> bytes;
  uint8_t buffer[65536];
  for (;;) {
    const int64_t n = stream.Read(buffer, sizeof buffer);
    if (n <= 0) break;
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  return bytes;
}

// Looks for the marker through windows of at most kWindow bytes that overlap by the marker's
// length, NUL bytes read as 1, as the server's own sample checker does.
bool StreamHolds(TStream& stream, std::string_view marker) {
  stream.SetPosition(0);
  std::string window;
  std::array<char, kWindow> buffer;
  for (;;) {
    // Keeps the last marker-length characters of the previous window so that a marker split across
    // two reads is still found. For example, with the 11-character plain marker the second read
    // takes 16373 bytes behind the 11 kept ones, so the window never grows past kWindow.
    const size_t keep = std::min(window.size(), marker.size());
    window.erase(0, window.size() - keep);
    const int64_t n = stream.Read(buffer.data(), static_cast<int64_t>(kWindow - keep));
    if (n <= 0) return false;
    for (int64_t i = 0; i < n; ++i) window += buffer[i] == '\0' ? '\1' : buffer[i];
    if (window.find(marker) != std::string::npos) return true;
  }
}

constexpr std::string_view kPlainMarker = "abracadabra";
constexpr std::string_view kHardMarker = "abracracadabra";
constexpr std::string_view kOtherMarker = "abraquakazyabra";

}  // namespace

void TAVChecker::ReadCfgData() {
  int32_t size = -1;
  // The first call passes -1 to ask only for the size. A nonzero answer, or a size of 0 or less,
  // leaves the kept data as it was; the sample checker answers -1 here.
  if (GetCfgData(&size, &size) != 0 || size <= 0) return;
  std::vector<uint8_t> data(static_cast<size_t>(size));
  int32_t given = size;
  if (GetCfgData(data.data(), &given) != 0) return;
  // The checker may report fewer bytes than were asked for, and the buffer is cut to that count. A
  // negative count, or one at or above size, keeps all size bytes.
  if (given >= 0 && given < size) data.resize(static_cast<size_t>(given));
  cfg_data_ = std::move(data);
}

int32_t TAVChecker::CheckStream(TStream& stream, std::string& report,
                                std::string_view object_name) {
  report.clear();
  stream.SetPosition(0);
  if (StreamChecking()) return CheckStreamContent(stream, report, object_name);
  if (MemoryChecking()) {
    std::vector<uint8_t> bytes = ReadAll(stream);
    return CheckMemory(bytes.data(), static_cast<int32_t>(bytes.size()), report);
  }
  if (FileChecking()) {
    av::TTempFile file;
    // A temporary copy that cannot be written gives -3, never a clean result.
    if (!file.Write(ReadAll(stream))) return kAvFailed;
    return CheckFile(file.Path(), report, object_name);
  }
  return kAvClean;
}

int32_t TAVChecker::CureStream(TStream& in, TStream& out, std::string_view object_name,
                               std::string& report) {
  report.clear();
  in.SetPosition(0);
  if (StreamChecking()) return CureStreamContent(in, out, object_name, report);
  if (MemoryChecking()) {
    std::vector<uint8_t> bytes = ReadAll(in);
    int32_t size = static_cast<int32_t>(bytes.size());
    // size goes in as the stream length and may come back smaller. The write below takes the
    // smaller of size and the buffer length, and writes nothing when size is negative.
    const int32_t result = CureMemory(bytes.data(), size, report);
    // Cured bytes are the new content; a clean stream leaves out empty.
    if ((result == kAvDetected || result == kAvDetectedOther) && size >= 0)
      out.WriteBuffer(bytes.data(), std::min<int64_t>(size, static_cast<int64_t>(bytes.size())));
    return result;
  }
  if (FileChecking()) {
    av::TTempFile file;
    if (!file.Write(ReadAll(in))) return kAvFailed;
    const int32_t result = CureFile(file.Path(), report);
    if (result == kAvDetected || result == kAvDetectedOther) {
      std::vector<uint8_t> cured;
      // If the cured file cannot be read back, the result is -3 and out stays empty, even though
      // something was detected.
      if (!file.Read(cured)) return kAvFailed;
      out.WriteBuffer(cured.data(), static_cast<int64_t>(cured.size()));
    }
    return result;
  }
  return kAvClean;
}

std::unique_ptr<TAVChecker> TSampleAVChecker::Clone() const {
  return std::make_unique<TSampleAVChecker>();
}

int32_t TSampleAVChecker::CheckStreamContent(TStream& stream, std::string&, std::string_view) {
  // Each marker costs its own pass from position 0, and the plain marker is tested first.
  if (StreamHolds(stream, kPlainMarker)) return kAvDetected;
  if (StreamHolds(stream, kHardMarker)) return kAvDetected;
  if (StreamHolds(stream, kOtherMarker)) return kAvDetectedOther;
  return kAvClean;
}

int32_t TSampleAVChecker::CureStreamContent(TStream& in, TStream& out, std::string_view,
                                            std::string& report) {
  report.clear();
  // An incurable marker stops the cure before anything is written, so out stays untouched even
  // when the plain marker is also present.
  if (StreamHolds(in, kHardMarker) || StreamHolds(in, kOtherMarker)) return kAvIncurable;
  if (!StreamHolds(in, kPlainMarker)) return kAvClean;
  std::vector<uint8_t> bytes = ReadAll(in);
  std::string text(bytes.begin(), bytes.end());
  // Each match is overwritten with the same number of '#', so the length never changes and the
  // search resumes just past it. For example, "xabracadabray" becomes "x###########y".
  for (size_t at = text.find(kPlainMarker); at != std::string::npos;
       at = text.find(kPlainMarker, at + kPlainMarker.size())) {
    text.replace(at, kPlainMarker.size(), std::string(kPlainMarker.size(), '#'));
  }
  out.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  report = " ";
  return kAvDetected;
}

}  // namespace quillon
