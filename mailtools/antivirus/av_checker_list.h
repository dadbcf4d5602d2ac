#pragma once
// The checker list file, which names the checkers the server runs in their order, with the
// configuration data of each, and the console's own list of checkers read from it.
//
// The file is INI text with one section "Checkers": "Count", then for n = 1 .. Count
// "Checker #n" = class name "." parameter (for a plug-in its library path) and, when the checker
// has configuration data, "Checker Data #n" = that data in Base64.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mailtools/antivirus/av_checker.h"

namespace quillon {

using TCheckerPtr = std::shared_ptr<TAVChecker>;

// A new checker of the registered class of that name (any case); nullptr for an unknown name.
std::unique_ptr<TAVChecker> NewChecker(std::string_view class_name);

// The checkers the file names, each loaded with its parameter and handed its stored data.
// A missing file names none; unknown classes, empty entries and undecodable data are skipped.
std::vector<TCheckerPtr> ReadCheckerList(const std::string& path);
// Writes the section (the rest of the file stays), making the file's folder when missing. False
// when the file cannot be written.
bool WriteCheckerList(const std::string& path, const std::vector<TCheckerPtr>& checkers);

// The key of a checker in the console's list: class name, ".", parameter, upper-cased.
std::string CheckerKey(TAVChecker& checker);

// The checkers of the console, in order, with their keys.
struct TCheckerEntry {
  std::string key;
  TCheckerPtr checker;
};
std::vector<TCheckerEntry>& ProcessCheckers();
void ReplaceProcessCheckers(const std::vector<TCheckerPtr>& checkers);

}  // namespace quillon
