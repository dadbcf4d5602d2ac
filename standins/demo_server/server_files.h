#pragma once
// The files of a server folder: the working folders, the driver libraries and their option
// files, ".\Server.ini" with the driver sections and the option sections, and ".\GlobalAdmins".

#include <string>
#include <vector>

#include "foundation/guid.h"

namespace quillon::demo {

// The default storage driver, which serves every data set not assigned elsewhere.
inline constexpr TGuid kMainDriverGuid{{0x41, 0x78, 0x98, 0x79, 0x53, 0x7E, 0xD4, 0x11, 0xB0, 0xAF,
                                        0x00, 0xC0, 0xDF, 0x25, 0xE9, 0xE5}};
// A second instance of the stand-in driver that keeps the message audit trail.
inline constexpr TGuid kAuditDriverGuid{{0x5A, 0x1C, 0x3E, 0x7F, 0x2B, 0x9D, 0x4E, 0x61, 0xA0, 0xB3,
                                         0xC5, 0xD7, 0xE9, 0xF1, 0x02, 0x34}};

// The hexadecimal text of a GUID as "Server.ini" keeps it: two characters per byte, first byte
// first.
std::string GuidText(const TGuid& guid);

struct DriverSection {
  std::string name;      // "DrvName"
  TGuid guid;            // "GUID"
  std::string library;   // file name of the library copy inside the folder
  std::string ini_file;  // file name of the driver's option file inside the folder
  std::string database;  // the database, as the option file names it
};

// The two drivers of a demo folder: the main one and the audit one.
std::vector<DriverSection> DemoDrivers();

// Creates the folder's working folders ("DB", "Logs", "Spool", "Stream"), copies the driver
// library once per driver section (each copy is its own instance when loaded), writes each
// driver's option file and "Server.ini". "DrvFile" holds the full path of the copy, since the
// console reads it against its own program folder. Raises DemoError.
void WriteServerFiles(const std::string& folder, const std::string& driver_library,
                      const std::vector<DriverSection>& drivers);

// Writes ".\GlobalAdmins": one line (CR LF) of the name, one blank and the password encoded as
// stored passwords are (EncryptPassword), which is how the console reads it back.
void WriteGlobalAdmins(const std::string& folder, const std::string& name,
                       const std::string& password);

}  // namespace quillon::demo
