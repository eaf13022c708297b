// A reader for Steam's text KeyValues: tokens, then keys and blocks.
#include "linux_program/search/steam_vdf.h"

#include <strings.h>

namespace linux_program {
namespace {

// Steam's own files nest a few levels; a deeper file is no record of it.
constexpr int kMaxDepth = 32;

// A Bad token leaves its reason in Lexer::Problem.
enum class Token { End, Open, Close, String, Bad };

// The lexer keeps a reference to the text, so the text must outlive it. at_ is the read offset and
// line_ counts newlines for error messages.
class Lexer {
 public:
  explicit Lexer(const std::string& text) : text_(text) {}

  // The next token; a string's text goes to `out`. Conditionals ("[...]")
  // are skipped where they stand.
  Token Next(std::string* out) {
    SkipBlanks();
    // A condition must close on its own line. "[$WIN32]" is skipped, but "[a" followed by a
    // newline before "]" is Bad. Blanks are skipped again after each condition, so several
    // conditions in a row all vanish.
    while (at_ < text_.size() && text_[at_] == '[') {
      const size_t close = text_.find(']', at_);
      if (close == std::string::npos || text_.find('\n', at_) < close) {
        problem_ = "an unclosed condition";
        return Token::Bad;
      }
      at_ = close + 1;
      SkipBlanks();
    }
    if (at_ >= text_.size()) return Token::End;
    const char c = text_[at_];
    // Braces are tokens on their own even when they touch a word: "a{" gives String "a" and then
    // Open.
    if (c == '{' || c == '}') {
      ++at_;
      return c == '{' ? Token::Open : Token::Close;
    }
    // out is cleared only for strings, so a brace token leaves it as it was.
    out->clear();
    if (c == '"') return Quoted(out);
    while (at_ < text_.size() && !IsBlank(text_[at_]) && text_[at_] != '{' && text_[at_] != '}' &&
           text_[at_] != '"') {
      out->push_back(text_[at_++]);
    }
    return Token::String;
  }

  int Line() const { return line_; }
  const std::string& Problem() const { return problem_; }

 private:
  static bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

  void SkipBlanks() {
    while (at_ < text_.size()) {
      if (text_[at_] == '\n') ++line_;
      if (IsBlank(text_[at_])) {
        ++at_;
      } else if (text_.compare(at_, 2, "//") == 0) {
        while (at_ < text_.size() && text_[at_] != '\n') ++at_;
      } else {
        return;
      }
    }
  }

  Token Quoted(std::string* out) {
    // The opening line is saved so that an unterminated string is reported where it began.
    const int starts = line_;
    for (++at_; at_ < text_.size(); ++at_) {
      char c = text_[at_];
      if (c == '"') {
        ++at_;
        return Token::String;
      }
      if (c == '\n') ++line_;
      // Only \\, \", \n and \t are translated, and the escaped character is consumed. Any other
      // backslash is kept as written: "\x" stays two characters, and "C:\\G" becomes "C:\G".
      if (c == '\\' && at_ + 1 < text_.size()) {
        const char next = text_[at_ + 1];
        const char* known = "\\\"nt";
        const char* meant = "\\\"\n\t";
        for (int i = 0; known[i]; ++i) {
          if (next == known[i]) {
            c = meant[i];
            ++at_;
            break;
          }
        }
      }
      out->push_back(c);
    }
    problem_ = "an unterminated string";
    line_ = starts;
    return Token::Bad;
  }

  const std::string& text_;
  size_t at_ = 0;
  int line_ = 1;
  std::string problem_;
};

// Keys and values up to the block's '}' (or the text's end at the top).
bool ParseKeys(Lexer* lexer, int depth, std::vector<VdfNode>* out, std::string* problem) {
  std::string text;
  for (;;) {
    const Token token = lexer->Next(&text);
    // End succeeds only at the top and Close only inside a block. A Close at the top, or an Open
    // where a key belongs, gives "a brace where a key belongs", and End inside a block gives
    // "never closed".
    if (token == Token::End && depth == 0) return true;
    if (token == Token::Close && depth > 0) return true;
    if (token != Token::String) {
      *problem = token == Token::Bad   ? lexer->Problem()
                 : token == Token::End ? "a block that is never closed"
                                       : "a brace where a key belongs";
      return false;
    }
    VdfNode node;
    node.key = text;
    const Token value = lexer->Next(&node.value);
    if (value == Token::Open) {
      // Top-level keys sit at depth 0, so at most 32 blocks may nest, and opening a 33rd fails.
      if (depth + 1 > kMaxDepth) {
        *problem = "blocks nested too deep";
        return false;
      }
      node.block = true;
      if (!ParseKeys(lexer, depth + 1, &node.children, problem)) return false;
    } else if (value != Token::String) {
      *problem = value == Token::Bad ? lexer->Problem() : "a key without a value";
      return false;
    }
    // Duplicate keys are all kept, in file order, and the caller decides among them.
    out->push_back(std::move(node));
  }
}

bool IsNumber(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

bool ParseVdf(const std::string& text, std::vector<VdfNode>* top, std::string* problem) {
  Lexer lexer(text);
  top->clear();
  if (ParseKeys(&lexer, 0, top, problem)) return true;
  *problem = "line " + std::to_string(lexer.Line()) + ": " + *problem;
  return false;
}

bool SteamLibraryPaths(const std::string& text, std::vector<std::string>* paths,
                       std::string* problem) {
  std::vector<VdfNode> top;
  paths->clear();
  if (!ParseVdf(text, &top, problem)) return false;
  const VdfNode* folders = nullptr;
  for (const VdfNode& node : top) {
    // The loop does not stop at a match, so the last "libraryfolders" block wins.
    if (node.block && strcasecmp(node.key.c_str(), "libraryfolders") == 0) folders = &node;
  }
  if (!folders) {
    *problem = "no \"libraryfolders\" block";
    return false;
  }
  for (const VdfNode& library : folders->children) {
    // In the older form "1" "/path" sits directly under libraryfolders. A string key that is not
    // all digits, or an empty value, is ignored.
    if (!library.block) {
      if (IsNumber(library.key) && !library.value.empty()) paths->push_back(library.value);
      continue;
    }
    for (const VdfNode& field : library.children) {
      // Only non-empty "path" fields are kept. Duplicates pass through here and are removed by the
      // caller.
      if (!field.block && strcasecmp(field.key.c_str(), "path") == 0 && !field.value.empty()) {
        paths->push_back(field.value);
      }
    }
  }
  // This is true even when no paths were listed.
  return true;
}

}  // namespace linux_program
