#pragma once
// The patterns of list entries and rules, compiled once with PCRE2 (caseless) and matched against
// tested texts.
//
// A pattern is a regular expression or a wildcard pattern, and either the pattern itself or the
// name of a file of patterns (flag bits of rule tag 8 and list entry tag 2). A wildcard pattern is
// turned into an anchored expression in which every character other than a letter, a digit or a
// wildcard is escaped, so no stored pattern can bring in expression syntax.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct pcre2_real_code_8;
struct pcre2_real_match_data_8;

namespace quillon::rules {

// "^(" + translation + ")$": "*" becomes ".*", "?" becomes ".", ";" becomes "|", ASCII letters
// and digits stay, every other byte becomes "\x" and its two hexadecimal digits.
std::string WildcardToExpression(std::string_view pattern);

// A line of a pattern file that holds a pattern: not empty and not a "#" comment.
bool IsPatternLine(std::string_view line);

// Reads the lines of a pattern file; false with an error text when it cannot.
using PatternFileReader = std::function<bool(const std::string& file_name,
                                             std::vector<std::string>& lines, std::string& error)>;

// One compiled expression.
class TExpression {
 public:
  TExpression() = default;
  // Compiles the expression caseless; Valid() is false and Error() says why when it fails.
  explicit TExpression(std::string_view expression);
  bool Valid() const { return code_ != nullptr; }
  const std::string& Error() const { return error_; }
  // A match anywhere in the text, as the expression itself is anchored or not. Needs match data
  // of TMatchData; an invalid expression matches nothing.
  bool Matches(std::string_view text, pcre2_real_match_data_8* data) const;
  pcre2_real_code_8* Code() const { return code_.get(); }

 private:
  struct Free {
    void operator()(pcre2_real_code_8* code) const;
  };
  std::unique_ptr<pcre2_real_code_8, Free> code_;
  std::string error_;
};

// Match data for any expression (one thread at a time).
class TMatchData {
 public:
  TMatchData();
  pcre2_real_match_data_8* Get() const { return data_.get(); }

 private:
  struct Free {
    void operator()(pcre2_real_match_data_8* data) const;
  };
  std::unique_ptr<pcre2_real_match_data_8, Free> data_;
};

// The expressions of one entry: its pattern, or every pattern line of its file.
class TEntryPattern {
 public:
  // Problems (a pattern that does not compile, a file that cannot be read) are appended to
  // problems; such a pattern matches nothing, the others of the entry still match. `where` names
  // the entry in those texts ("IP black list").
  TEntryPattern(std::string_view pattern, int32_t flags, const PatternFileReader& files,
                std::string_view where, std::vector<std::string>& problems);
  bool Matches(std::string_view text, pcre2_real_match_data_8* data) const;
  const std::vector<TExpression>& Expressions() const { return expressions_; }

 private:
  // `where` names the pattern's place: "the IP black list", "line 3 of the pattern file ...".
  void Add(std::string_view pattern, bool wildcards, const std::string& where,
           std::vector<std::string>& problems);
  std::vector<TExpression> expressions_;
};

}  // namespace quillon::rules
