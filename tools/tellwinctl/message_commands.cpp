// parse-message and split-mbox: a message's part tree, addresses and date, and the messages of a
// Unix mailbox written to files of their own.
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "foundation/dos_stream.h"
#include "mailtools/message/rfc_date.h"
#include "mailtools/message/rfc_message_parser.h"
#include "mailtools/message/rfc_properties.h"
#include "mailtools/message/unix_mbox_reader.h"
#include "tools/tellwinctl/errors.h"
#include "tools/tellwinctl/offline_commands.h"
#include "tools/tellwinctl/output.h"

namespace quillon::tellwinctl {

namespace {

// Both usage texts are thrown as a TUsageError whenever the words after the command don't fit
// their pattern.
constexpr char kParseUsage[] = "usage: tellwinctl parse-message FILE [--json]";
constexpr char kSplitUsage[] = "usage: tellwinctl split-mbox FILE DIR";

// One row of the part table: its dotted number and a pointer into the parsed message's tree. The
// rows are only usable while that message is alive, and RunParseMessage keeps it until it returns.
struct TPartRow {
  std::string id;
  const TRFCMessagePart* part;
};

// Every part in tree order, numbered 1, 1.1, 1.2, ... below the root (numbered 0); parts of an
// embedded message are numbered below the part that holds it.
void CollectParts(const TRFCMessagePart& part, const std::string& id, std::vector<TPartRow>& rows) {
  // The part comes before its children, so the order is depth-first. Example: a root with two
  // children, the first having one child of its own, gives 0, 1, 1.1, 2. The root's "0" is left
  // out of its children's prefix, so they become 1 and 2 rather than 0.1 and 0.2.
  rows.push_back({id, &part});
  const std::string prefix = id == "0" ? "" : id + ".";
  for (int i = 0; i < part.ChildCount(); ++i)
    CollectParts(part.Part(i), prefix + std::to_string(i + 1), rows);
}

// The text of the encoding header when the part has one. Otherwise "7BIT" only when the parser's
// key says so, and "NONE" for every other key.
std::string EncodingName(const TRFCMessagePart& part) {
  const std::string name = part.GetStr(rfc_prop::kEncoding);
  if (!name.empty()) return name;
  if (part.encoding_key == rfc_keys::k7Bit) return "7BIT";
  return "NONE";
}

// "Name <mailbox>", or just "<mailbox>" when the display name is empty.
std::string AddressText(const TRFCAddress& address) {
  std::string text = address.display_name;
  if (!text.empty()) text += ' ';
  return text.append("<").append(address.Mailbox()).append(">");
}

struct TAddressField {
  const char* name;
  int list;
};

// This order decides where from, to and cc appear in both the text and the JSON output.
constexpr TAddressField kAddressFields[] = {
    {"from", rfc_list::kFrom}, {"to", rfc_list::kTo}, {"cc", rfc_list::kCc}};

// A copy of the list's addresses; empty when the message has no list of that kind.
std::vector<TRFCAddress> AddressesOf(const TRFCMessage& message, int list) {
  std::vector<TRFCAddress> out;
  if (const TRFCAddressList* addresses = message.Addresses(list))
    for (int i = 0; i < addresses->Count(); ++i) out.push_back(addresses->Address(i));
  return out;
}

// The cells must stay in the order of kPartColumns, since WriteJson names each cell by its
// position in that list. A part without a file name gets a null cell, shown as "-" in the table
// and as null in JSON.
TRow PartCells(const TPartRow& row) {
  const TRFCMessagePart& part = *row.part;
  const std::string file = part.FileName();
  return {TCell::Text(row.id),
          TCell::Number(part.AbsoluteOffset()),
          TCell::Number(part.size),
          TCell::Number(part.header_size),
          TCell::Number(part.lines),
          TCell::Number(part.header_lines),
          TCell::Text(part.MediaType()),
          TCell::Text(EncodingName(part)),
          file.empty() ? TCell::Null() : TCell::Text(file)};
}

const std::vector<std::string> kPartColumns = {
    "part", "offset", "size", "header", "lines", "header_lines", "type", "encoding", "file"};

// A message without a Date header shows "-" rather than a formatted message.date. Each address
// list becomes one cell with one address per line, and WriteDetails prints the later ones as
// indented continuation lines. An absent or empty list becomes a null cell, and a blank line
// separates these fields from the part table.
void WriteText(std::ostream& out, const TRFCMessage& message, const std::vector<TPartRow>& parts) {
  std::vector<std::string> names = {"date", "subject"};
  TRow cells = {
      TCell::Text(message.GetStr(rfc_prop::kDate).empty() ? std::string("-")
                                                          : RfcDateTimeText(message.date)),
      TCell::Text(message.GetStr(rfc_prop::kSubject))};
  for (const TAddressField& field : kAddressFields) {
    std::string joined;
    for (const TRFCAddress& address : AddressesOf(message, field.list)) {
      if (!joined.empty()) joined += '\n';
      joined += AddressText(address);
    }
    names.push_back(field.name);
    cells.push_back(joined.empty() ? TCell::Null() : TCell::Text(joined));
  }
  WriteDetails(out, names, cells);
  out << "\n";
  std::vector<TRow> rows;
  for (const TPartRow& row : parts) rows.push_back(PartCells(row));
  WriteTable(out, kPartColumns, rows);
}

void WriteJson(std::ostream& out, const TRFCMessage& message, const std::vector<TPartRow>& parts) {
  // The date is null when there is no Date header. Each address list is an array of name and
  // address objects, empty when the list is absent. Each part is one object on its own line, keyed
  // by the kPartColumns names.
  out << "{\n  \"date\": "
      << (message.GetStr(rfc_prop::kDate).empty() ? "null"
                                                  : JsonString(RfcDateTimeText(message.date)))
      << ",\n  \"subject\": " << JsonString(message.GetStr(rfc_prop::kSubject));
  for (const TAddressField& field : kAddressFields) {
    out << ",\n  \"" << field.name << "\": [";
    bool first = true;
    for (const TRFCAddress& address : AddressesOf(message, field.list)) {
      out << (first ? "" : ", ") << "{\"name\": " << JsonString(address.display_name)
          << ", \"address\": " << JsonString(address.Mailbox()) << "}";
      first = false;
    }
    out << "]";
  }
  out << ",\n  \"parts\": [";
  for (size_t i = 0; i < parts.size(); ++i) {
    const TRow cells = PartCells(parts[i]);
    out << (i ? ",\n    {" : "\n    {");
    for (size_t c = 0; c < cells.size(); ++c)
      out << (c ? ", " : "") << JsonString(kPartColumns[c]) << ": " << JsonValue(cells[c]);
    out << "}";
  }
  out << "\n  ]\n}\n";
}

}  // namespace

int RunParseMessage(const std::vector<std::string>& args, TConsoleIo& io) {
  std::string file;
  bool json = false;
  // "--json" may come anywhere, and the first word not starting with "-" is the file. A second
  // file, as in "a.eml b.eml", or any other word starting with "-" ends in a usage error.
  for (const std::string& arg : args) {
    if (arg == "--json")
      json = true;
    else if (file.empty() && !arg.starts_with("-"))
      file = arg;
    else
      throw TUsageError(kParseUsage);
  }
  if (file.empty()) throw TUsageError(kParseUsage);

  // Opened for shared reading; a failed open ends the command before any parsing.
  TDosStream stream(file, false, open_option::kSharedReader);
  if (stream.ErrorCode() != 0)
    throw TCommandError("cannot open '" + file + "': " + stream.ErrorText());
  std::unique_ptr<TRFCMessage> message = RfcParseMessage(stream);
  std::vector<TPartRow> parts;
  CollectParts(message->Root(), "0", parts);
  if (json)
    WriteJson(*io.out, *message, parts);
  else
    WriteText(*io.out, *message, parts);
  return kExitOk;
}

int RunSplitMbox(const std::vector<std::string>& args, TConsoleIo& io) {
  // Exactly a mailbox file and a folder are taken, and neither may start with "-".
  if (args.size() != 2 || args[0].starts_with("-") || args[1].starts_with("-"))
    throw TUsageError(kSplitUsage);
  const std::string& file = args[0];
  const std::filesystem::path folder(args[1]);
  TUnixMBoxReader reader;
  if (!reader.Open(file)) throw TCommandError("cannot open '" + file + "'");
  // A failure of create_directories is not reported by itself. The is_directory check below
  // decides, so a folder that already exists is accepted too.
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (!std::filesystem::is_directory(folder))
    throw TCommandError("cannot create the folder '" + folder.string() + "'");

  int count = 0;
  // Each round creates the next numbered file and lets the reader write one message into it.
  // Example: a mailbox of two messages writes 1.eml and 2.eml, then creates 3.eml, finds no
  // further message, removes 3.eml and prints 2.
  for (;;) {
    const std::string name = (folder / (std::to_string(count + 1) + ".eml")).string();
    bool more = false;
    {
      // The enclosing block ends this stream before the file is removed below or the next one is
      // opened.
      TDosStream out(name, false, open_option::kRead | open_option::kWrite | open_option::kCreate);
      if (out.ErrorCode() != 0)
        throw TCommandError("cannot write '" + name + "': " + out.ErrorText());
      double date = -1;
      more = reader.ReadNext(out, date);
      // A write error is checked only when a message was read; after a read that finds nothing,
      // the file is removed instead.
      if (more && out.ErrorCode() != 0)
        throw TCommandError("cannot write '" + name + "': " + out.ErrorText());
    }
    if (!more) {
      // A failed removal is ignored through the same error_code.
      std::filesystem::remove(name, error);
      break;
    }
    ++count;
  }
  *io.out << count << "\n";
  return kExitOk;
}

}  // namespace quillon::tellwinctl
