// Running a fuzz target in an ordinary test, without libFuzzer: the inputs are the words of the
// target's dictionary (libFuzzer's format: the file its libFuzzer runs are given too), each alone
// and strung together at random, and plain random bytes. A fixed seed makes every run try the same
// inputs. A broken rule aborts the test process, as it ends a libFuzzer run. The target runs on
// the calling thread.
#ifndef KAVRO_BENCH_FUZZ_INPUTS_H_
#define KAVRO_BENCH_FUZZ_INPUTS_H_

#include <string>
#include <string_view>
#include <vector>

namespace fuzzing {

// The words of a libFuzzer dictionary: one quoted word a line, optionally named (`name="word"`),
// with \\, \" and \xNN escapes; blank lines and lines starting with '#' are skipped. Throws
// std::runtime_error when the file cannot be read, holds no word or a line is malformed.
std::vector<std::string> ReadDictionary(const std::string& path);

// Calls the target once with `input`.
void RunInput(std::string_view input);

// Calls the target with the empty input, each word of the dictionary `path`, and `count` inputs
// made of its words and random bytes.
void RunDictionaryInputs(const std::string& path, int count);

}  // namespace fuzzing

#endif  // KAVRO_BENCH_FUZZ_INPUTS_H_
