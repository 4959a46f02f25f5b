/*
 * Turns a dictionary file into calls of the linked fuzz target. Each useful line is unescaped into
 * a word, and the words then serve both as inputs of their own and as building blocks for random
 * ones. A malformed line throws before the target has run at all, since the whole dictionary is
 * read first.
 */
#include "bench/fuzz_inputs.h"

#include <charconv>
#include <cstdint>
#include <fstream>
#include <random>
#include <stdexcept>

#include "bench/fuzz_target.h"

namespace fuzzing {
namespace {

// The byte that two hexadecimal digits at `at` give, or -1.
int HexByte(const std::string& line, size_t at) {
  unsigned value = 0;
  const char* end = line.data() + at + 2;
  const auto [stop, error] = std::from_chars(line.data() + at, end, value, 16);
  // Requiring the parse to stop at the end refuses a lone digit: "4g" stops after the 4 and gives
  // -1.
  return error == std::errc() && stop == end ? static_cast<int>(value) : -1;
}

// The word of one dictionary line, from its first quote to its last.
std::string Word(const std::string& line, const std::string& where) {
  const size_t open = line.find('"');
  const size_t close = line.rfind('"');
  // Equal positions mean a single quote; `""` passes and gives an empty word.
  if (open == std::string::npos || close == open) {
    throw std::runtime_error(where + ": no quoted word");
  }
  std::string word;
  for (size_t i = open + 1; i < close; ++i) {
    if (line[i] != '\\') {
      word += line[i];
      continue;
    }
    // The bound keeps the closing quote from being escaped: `"a\"` throws.
    if (i + 1 < close && (line[i + 1] == '\\' || line[i + 1] == '"')) {
      word += line[++i];
    } else if (i + 3 < close && line[i + 1] == 'x' && HexByte(line, i + 2) >= 0) {
      word += static_cast<char>(HexByte(line, i + 2));
      // Together with the loop's own step this passes all four characters of \x41.
      i += 3;
    } else {
      throw std::runtime_error(where + ": a backslash that escapes nothing");
    }
  }
  return word;
}

}  // namespace

std::vector<std::string> ReadDictionary(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read the dictionary " + path);
  std::vector<std::string> words;
  std::string line;
  // Skipped lines count too, so an error names the line's real place in the file.
  for (int number = 1; std::getline(in, line); ++number) {
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    words.push_back(Word(line, path + ":" + std::to_string(number)));
  }
  if (words.empty()) throw std::runtime_error("the dictionary " + path + " has no words");
  return words;
}

void RunInput(std::string_view input) {
  // A buffer of exactly the input's size, as libFuzzer hands it over, so that a sanitizer build
  // sees a read past its end.
  const std::vector<uint8_t> bytes(input.begin(), input.end());
  // For an empty input the pointer may be null, so a target must look at the size first.
  LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
}

void RunDictionaryInputs(const std::string& path, int count) {
  const std::vector<std::string> words = ReadDictionary(path);
  RunInput("");
  for (const std::string& word : words) RunInput(word);
  // The standard fixes this generator's sequence; an added or removed draw changes the inputs
  // after it.
  std::mt19937 random(20041028);
  for (int n = 0; n < count; ++n) {
    std::string input;
    if (random() % 8 == 0) {
      const size_t size = random() % 64;
      for (size_t i = 0; i < size; ++i) input += static_cast<char>(random() % 256);
    } else {
      const size_t parts = random() % 24;
      for (size_t i = 0; i < parts; ++i) {
        if (random() % 6 == 0) {
          input += static_cast<char>(random() % 256);
        } else {
          // ReadDictionary never returns an empty list, so the remainder is defined.
          input += words[random() % words.size()];
        }
      }
    }
    RunInput(input);
  }
}

}  // namespace fuzzing
