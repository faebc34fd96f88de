/*
 * Walks C++ source text once, character by character, and records its string literals with line
 * and preceding code, without a real parser. The scanner's step method picks a handler by the
 * character at the current position, and each handler moves that position past what it read.
 * Adjacent literals gather in one open run, which flush closes at the next other token or at the
 * end of the input. The statement text grows alongside with white space and comments left out, so
 * callers can search it for calls such as "->info(".
 */
#include "source_scan.h"

#include <cctype>
#include <cstdint>

namespace kestrano::testing {
namespace {

// Writes one code point as one to four UTF-8 bytes: a lead byte with the top bits, then six bits a
// byte. U+8A9E gives 0xE8, 0xAA, 0x9E.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

class Scanner {
 public:
  explicit Scanner(const std::string& code) : s_(code) {}

  std::vector<SourceLiteral> run() {
    while (i_ < s_.size()) step();
    // Nothing follows a literal that ends the input, so without this call it would be lost.
    flush();
    return out_;
  }

 private:
  void step() {
    char c = s_[i_];
    if (c == '/' && peek(1) == '/') return skip_line_comment();
    if (c == '/' && peek(1) == '*') return skip_block_comment();
    // Counted before the white space is skipped. Handlers that jump over line breaks, such as
    // block comments and raw strings, must count their own.
    if (c == '\n') ++line_;
    if (std::isspace(static_cast<unsigned char>(c))) return void(++i_);
    // After an identifier character the quote is a digit separator, as in 1'000, and is treated as
    // an ordinary token.
    if (c == '\'' && !prev_ident()) return skip_char_literal();
    if (c == '"' || raw_start()) return read_string();
    // Any other token ends a run of adjacent literals.
    flush();
    if (c == ';' || c == '{' || c == '}') {
      // The line is skipped whole, so the file name of an #include is not taken for a literal.
      statement_.clear();
    } else if (c == '#' && at_line_start()) {
      statement_.clear();
      while (i_ < s_.size() && s_[i_] != '\n') ++i_;
      return;
    } else {
      statement_ += c;
    }
    ++i_;
  }

  char peek(std::size_t k) const { return i_ + k < s_.size() ? s_[i_ + k] : '\0'; }
  bool prev_ident() const {
    return i_ > 0 && (std::isalnum(static_cast<unsigned char>(s_[i_ - 1])) || s_[i_ - 1] == '_');
  }
  bool at_line_start() const {
    for (std::size_t k = i_; k > 0; --k) {
      char c = s_[k - 1];
      if (c == '\n') return true;
      if (c != ' ' && c != '\t') return false;
    }
    return true;
  }

  // R"delim( ... )delim", optionally after u8/u/U/L.
  bool raw_start() const {
    std::size_t k = i_;
    for (const char* p : {"u8R\"", "uR\"", "UR\"", "LR\"", "R\""}) {
      std::string_view pre(p);
      // The character before must not belong to an identifier, or the R ending a longer name would
      // start a raw string.
      if (s_.compare(k, pre.size(), pre) == 0 && (k == 0 || !is_ident(s_[k - 1]))) return true;
    }
    return false;
  }
  static bool is_ident(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

  void skip_line_comment() {
    while (i_ < s_.size() && s_[i_] != '\n') ++i_;
  }
  void skip_block_comment() {
    i_ += 2;
    while (i_ + 1 < s_.size() && !(s_[i_] == '*' && s_[i_ + 1] == '/')) {
      if (s_[i_] == '\n') ++line_;
      ++i_;
    }
    i_ += 2;
  }
  void skip_char_literal() {
    ++i_;
    while (i_ < s_.size() && s_[i_] != '\'') i_ += s_[i_] == '\\' ? 2 : 1;
    ++i_;
    // A fixed placeholder keeps a quoted ';' or '{' from appearing in the statement.
    statement_ += "'c'";
  }

  void read_string() {
    // Drop an encoding prefix (u8, u, U, L) already copied into the statement.
    while (i_ > 0 && is_ident(s_[i_ - 1]) && !statement_.empty() &&
           (statement_.back() == '8' || statement_.back() == 'u' || statement_.back() == 'U' ||
            statement_.back() == 'L'))
      statement_.pop_back();
    // Only the first piece sets the line and clears the text; later pieces of the run append to
    // it.
    if (!in_run_) {
      in_run_ = true;
      run_line_ = line_;
      run_text_.clear();
    }
    if (s_[i_] == '"') {
      read_plain();
    } else {
      read_raw();
    }
  }

  void read_plain() {
    ++i_;
    while (i_ < s_.size() && s_[i_] != '"') {
      if (s_[i_] == '\\') {
        read_escape();
      } else {
        run_text_ += s_[i_++];
      }
    }
    ++i_;
  }

  void read_escape() {
    char e = peek(1);
    // Steps over the backslash and the letter, so the numeric cases below start at their first
    // digit.
    i_ += 2;
    switch (e) {
      case 'n':
        run_text_ += '\n';
        return;
      case 't':
        run_text_ += '\t';
        return;
      case 'r':
        run_text_ += '\r';
        return;
      case '0':
        run_text_ += '\0';
        return;
      case 'x': {
        unsigned v = 0;
        // Takes as many hex digits as follow, as C++ does, and keeps the result as one byte.
        while (i_ < s_.size() && std::isxdigit(static_cast<unsigned char>(s_[i_])))
          v = v * 16 + static_cast<unsigned>(std::stoi(std::string(1, s_[i_++]), nullptr, 16));
        run_text_ += static_cast<char>(v);
        return;
      }
      case 'u':
      case 'U': {
        std::size_t n = e == 'u' ? 4 : 8;
        append_utf8(run_text_,
                    static_cast<std::uint32_t>(std::stoul(s_.substr(i_, n), nullptr, 16)));
        i_ += n;
        return;
      }
      default:
        run_text_ += e;
        return;
    }
  }

  void read_raw() {
    std::size_t quote = s_.find('"', i_);
    std::size_t open = s_.find('(', quote);
    // For R"x(...)x" the closing mark is )x", so a plain quote or parenthesis inside the body does
    // not end it.
    std::string end = ")" + s_.substr(quote + 1, open - quote - 1) + "\"";
    std::size_t close = s_.find(end, open);
    if (close == std::string::npos) close = s_.size();
    std::string body = s_.substr(open + 1, close - open - 1);
    for (char c : body)
      if (c == '\n') ++line_;
    run_text_ += body;
    i_ = close + end.size();
  }

  void flush() {
    if (!in_run_) return;
    // The statement is stored before the placeholder is added, so it holds only the code ahead of
    // this literal. In f("a", "b") the second literal gets f("...", as its statement.
    out_.push_back({run_text_, run_line_, statement_});
    statement_ += "\"...\"";
    in_run_ = false;
  }

  // Borrowed, not copied: the source text must outlive the scanner.
  const std::string& s_;
  std::size_t i_ = 0;
  int line_ = 1;
  std::string statement_;
  bool in_run_ = false;
  int run_line_ = 0;
  std::string run_text_;
  std::vector<SourceLiteral> out_;
};

}  // namespace

std::vector<SourceLiteral> scan_literals(const std::string& code) {
  return Scanner(code).run();
}

bool has_han(const std::string& utf8) {
  for (std::size_t i = 0; i + 2 < utf8.size(); ++i) {
    auto b0 = static_cast<unsigned char>(utf8[i]);
    // Both ranges below take three bytes in UTF-8, so other lead bytes are skipped. 中 is E4 B8 AD,
    // which decodes to 0x4E2D and counts; full-width punctuation such as U+FF08 does not.
    if ((b0 & 0xF0) != 0xE0) continue;
    std::uint32_t cp = ((b0 & 0x0F) << 12) |
                       ((static_cast<unsigned char>(utf8[i + 1]) & 0x3F) << 6) |
                       (static_cast<unsigned char>(utf8[i + 2]) & 0x3F);
    if ((cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0x3400 && cp <= 0x4DBF)) return true;
  }
  return false;
}

}  // namespace kestrano::testing
