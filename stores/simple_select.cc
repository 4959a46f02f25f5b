#include "stores/simple_select.h"

#include <cctype>
#include <vector>

namespace stores {

namespace {

enum class TokenKind { kWord, kQuotedName, kString, kSymbol };

struct Token {
  TokenKind kind;
  std::string text;  // words upper-cased; quoted names without their quotes
  // Byte offsets into the original SQL, `end` exclusive; for a quoted name or string they include
  // the quotes.
  size_t begin;
  size_t end;
  int depth;  // parenthesis depth at the token
};

// Bytes from 0x80 up count as word characters, so a UTF-8 name stays one token. Digits count too,
// which makes a number a kWord.
bool IsWordChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' ||
         (static_cast<unsigned char>(c) & 0x80);
}

// Splits SQL into tokens, skipping comments; false for an unterminated quote or comment.
bool Tokenize(const std::string& s, std::vector<Token>* tokens) {
  size_t i = 0;
  int depth = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
      while (i < s.size() && s[i] != '\n') ++i;
    } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
      const size_t close = s.find("*/", i + 2);
      if (close == std::string::npos) return false;
      i = close + 2;
    } else if (c == '\'' || c == '"' || c == '[' || c == '`') {
      const char close = c == '[' ? ']' : c;
      std::string text;
      size_t j = i + 1;
      for (;;) {
        if (j >= s.size()) return false;
        if (s[j] == close) {
          // A doubled closing quote stands for one such character: 'it''s' gives the text it's,
          // and the token goes on.
          if (j + 1 < s.size() && s[j + 1] == close) {
            text += close;
            j += 2;
            continue;
          }
          break;
        }
        text += s[j++];
      }
      tokens->push_back(
          {c == '\'' ? TokenKind::kString : TokenKind::kQuotedName, text, i, j + 1, depth});
      i = j + 1;
    } else if (IsWordChar(c)) {
      size_t j = i;
      std::string text;
      while (j < s.size() && IsWordChar(s[j])) {
        text += static_cast<char>(std::toupper(static_cast<unsigned char>(s[j])));
        ++j;
      }
      tokens->push_back({TokenKind::kWord, text, i, j, depth});
      i = j;
    } else {
      // Lowering the depth before the push and raising it after gives both parentheses the depth
      // outside them; only what they enclose is deeper.
      if (c == ')') --depth;
      tokens->push_back({TokenKind::kSymbol, std::string(1, c), i, i + 1, depth});
      if (c == '(') ++depth;
      ++i;
    }
  }
  // Unequal numbers of opening and closing parentheses fail as well.
  return depth == 0;
}

bool IsWord(const Token& t, const char* word) {
  return t.kind == TokenKind::kWord && t.text == word;
}

bool IsName(const Token& t) {
  return t.kind == TokenKind::kWord || t.kind == TokenKind::kQuotedName;
}

bool IsSymbol(const Token& t, const char* symbol) {
  return t.kind == TokenKind::kSymbol && t.text == symbol;
}

// A name as it is spelled in `sql`: a word as written (its token is upper-cased), a quoted name
// without its quotes.
std::string SpelledName(const std::string& sql, const Token& t) {
  return t.kind == TokenKind::kWord ? sql.substr(t.begin, t.end - t.begin) : t.text;
}

// The name the result gives the select-list item of tokens [begin, end).
std::string ItemName(const std::string& sql, const std::vector<Token>& tokens, size_t begin,
                     size_t end) {
  if (end - begin >= 3 && IsWord(tokens[end - 2], "AS") && IsName(tokens[end - 1])) {
    return SpelledName(sql, tokens[end - 1]);
  }
  bool dotted_name = (end - begin) % 2 == 1;  // name, or name.name, ...
  for (size_t i = begin; i < end && dotted_name; ++i) {
    dotted_name = (i - begin) % 2 == 0 ? IsName(tokens[i]) : IsSymbol(tokens[i], ".");
  }
  if (dotted_name) return SpelledName(sql, tokens[end - 1]);
  return sql.substr(tokens[begin].begin, tokens[end - 1].end - tokens[begin].begin);
}

// Words that end the FROM clause's table (and so are not an alias).
bool IsClauseWord(const Token& t) {
  static const char* const kWords[] = {"WHERE", "ORDER",  "LIMIT", "OFFSET",    "FOR",    "FETCH",
                                       "GROUP", "HAVING", "UNION", "INTERSECT", "EXCEPT", "JOIN",
                                       "INNER", "LEFT",   "RIGHT", "FULL",      "CROSS",  "NATURAL",
                                       "WITH",  "WINDOW", "ON",    "USING"};
  // A quoted name is never a clause word, so a table or alias may be called "order" in quotes.
  if (t.kind != TokenKind::kWord) return false;
  for (const char* word : kWords) {
    if (t.text == word) return true;
  }
  return false;
}

// Words anywhere in the statement that make it more than a plain read of rows of one table.
bool IsDisqualifying(const Token& t, const Token* next) {
  static const char* const kWords[] = {"DISTINCT", "GROUP", "HAVING", "UNION",  "INTERSECT",
                                       "EXCEPT",   "JOIN",  "INTO",   "WINDOW", "OVER"};
  static const char* const kAggregates[] = {
      "COUNT", "SUM", "AVG", "MIN", "MAX", "TOTAL", "GROUP_CONCAT", "STRING_AGG", "ARRAY_AGG"};
  if (t.kind != TokenKind::kWord) return false;
  for (const char* word : kWords) {
    if (t.text == word) return true;
  }
  // Aggregate names count only before a parenthesis, so a column named total does not disqualify
  // the statement.
  if (next != nullptr && next->kind == TokenKind::kSymbol && next->text == "(") {
    for (const char* word : kAggregates) {
      if (t.text == word) return true;
    }
  }
  return false;
}

// The tokens of a statement that begins with SELECT, without the ";" at its end; none for any
// other statement.
std::vector<Token> SelectTokens(const std::string& sql) {
  std::vector<Token> tokens;
  if (!Tokenize(sql, &tokens)) return {};
  while (!tokens.empty() && IsSymbol(tokens.back(), ";")) tokens.pop_back();
  if (tokens.empty() || !IsWord(tokens[0], "SELECT")) return {};
  return tokens;
}

}  // namespace

std::optional<SimpleSelect> AnalyzeSelect(const std::string& sql) {
  const std::vector<Token> tokens = SelectTokens(sql);
  if (tokens.empty()) return std::nullopt;
  size_t from = 0;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const Token* next = i + 1 < tokens.size() ? &tokens[i + 1] : nullptr;
    if (IsDisqualifying(tokens[i], next)) return std::nullopt;
    if (IsSymbol(tokens[i], ";")) return std::nullopt;
    if (from == 0 && tokens[i].depth == 0 && IsWord(tokens[i], "FROM")) from = i;
  }
  if (from < 2) return std::nullopt;  // no select list or no FROM

  SimpleSelect result;
  result.from_pos = tokens[from].begin;
  size_t i = from + 1;
  if (i >= tokens.size() || !IsName(tokens[i]) || IsClauseWord(tokens[i])) return std::nullopt;
  result.table = SpelledName(sql, tokens[i]);
  result.table_quoted = tokens[i].kind == TokenKind::kQuotedName;
  ++i;
  if (i + 1 < tokens.size() && IsSymbol(tokens[i], ".") && IsName(tokens[i + 1])) {
    result.schema = result.table;
    result.table = SpelledName(sql, tokens[i + 1]);
    result.table_quoted = tokens[i + 1].kind == TokenKind::kQuotedName;
    i += 2;
  }
  // An optional alias.
  if (i < tokens.size() && IsWord(tokens[i], "AS")) ++i;
  if (i < tokens.size() && IsName(tokens[i]) && !IsClauseWord(tokens[i])) ++i;
  result.table_end = tokens[i - 1].end;
  // The rest must be clauses of a single-table read: no second table.
  for (size_t j = i; j < tokens.size(); ++j) {
    if (tokens[j].depth == 0 && IsSymbol(tokens[j], ",")) {
      return std::nullopt;
    }
    if (tokens[j].depth == 0 && IsWord(tokens[j], "FOR")) result.has_lock_clause = true;
  }
  if (i < tokens.size() && !IsClauseWord(tokens[i])) return std::nullopt;
  if (i < tokens.size() &&
      (IsWord(tokens[i], "WITH") || IsWord(tokens[i], "ON") || IsWord(tokens[i], "USING"))) {
    return std::nullopt;
  }
  result.statement_end = tokens.back().end;
  return result;
}

std::vector<std::string> SelectListNames(const std::string& sql) {
  const std::vector<Token> tokens = SelectTokens(sql);
  std::vector<std::string> names;
  size_t item = 1;  // where the current item begins
  for (size_t i = 1; i <= tokens.size(); ++i) {
    const bool list_ends =
        i == tokens.size() || (tokens[i].depth == 0 && IsWord(tokens[i], "FROM"));
    if (!list_ends && !(tokens[i].depth == 0 && IsSymbol(tokens[i], ","))) continue;
    if (i > item) names.push_back(ItemName(sql, tokens, item, i));
    if (list_ends) break;
    item = i + 1;
  }
  return names;
}

}  // namespace stores
