// Runs the fuzz target once on each file named on the command line, or on
// each file of a named directory, without libFuzzer: the tests replay the
// committed corpus this way with any compiler, under the sanitizers too.
//
// With --expect-round-trip-failure every input must still fail the
// target's CommonMark round trip, and nothing else: each runs in a child
// process, which must end by the target's abort with the round-trip
// message.  An input that passes fails the replay, so that the writer's
// fix shows and the file is moved to the corpus.  A README.md in a
// directory describes it and is not an input.
#include <signal.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace fs = std::filesystem;

namespace {

// What fuzz_markdown.cc writes before it aborts on the round trip.
constexpr std::string_view ROUND_TRIP_MESSAGE = "round trip differs";

bool read_input(const fs::path &path, std::vector<uint8_t> *bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    fprintf(stderr, "fuzz_replay: cannot open %s\n", path.c_str());
    return false;
  }
  bytes->assign(std::istreambuf_iterator<char>(in),
                std::istreambuf_iterator<char>());
  return true;
}

// Runs the input in a child whose standard error comes back through a
// pipe; true when it failed as expected, else says why not.
bool fails_round_trip(const fs::path &path, const std::vector<uint8_t> &bytes) {
  int err[2];
  if (pipe(err) != 0) {
    perror("fuzz_replay: pipe");
    return false;
  }
  fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) {
    perror("fuzz_replay: fork");
    return false;
  }
  if (child == 0) {
    close(err[0]);
    dup2(err[1], 2);
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    _exit(0);
  }
  close(err[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<size_t>(n));
  close(err[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    fprintf(stderr,
            "%s passes now: move it to fuzz/corpus/, which the tests "
            "replay as inputs that must pass\n",
            path.c_str());
    return false;
  }
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT &&
      text.find(ROUND_TRIP_MESSAGE) != std::string::npos)
    return true;
  fprintf(stderr, "%s fails other than by its round trip:\n%s\n", path.c_str(),
          text.c_str());
  return false;
}

} // namespace

int main(int argc, char **argv) {
  bool expect_failure = false;
  std::vector<fs::path> inputs;
  for (int i = 1; i < argc; i++) {
    if (std::string_view(argv[i]) == "--expect-round-trip-failure") {
      expect_failure = true;
    } else if (fs::is_directory(argv[i])) {
      for (const auto &entry : fs::directory_iterator(argv[i]))
        if (entry.is_regular_file() && entry.path().filename() != "README.md")
          inputs.push_back(entry.path());
    } else {
      inputs.emplace_back(argv[i]);
    }
  }
  std::sort(inputs.begin(), inputs.end());
  if (inputs.empty()) {
    // An empty directory of open faults is the goal, not a failure.
    if (expect_failure) {
      printf("no inputs left that fail\n");
      return 0;
    }
    fprintf(stderr, "fuzz_replay: no inputs\n");
    return 1;
  }
  size_t failed = 0;
  std::vector<uint8_t> bytes;
  for (const auto &path : inputs) {
    if (!read_input(path, &bytes))
      return 1;
    if (!expect_failure)
      LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    else if (!fails_round_trip(path, bytes))
      ++failed;
  }
  if (failed) {
    fprintf(stderr, "%zu of %zu inputs did not fail as expected\n", failed,
            inputs.size());
    return 1;
  }
  printf("replayed %zu inputs%s\n", inputs.size(),
         expect_failure ? ", each failing its round trip" : "");
  return 0;
}
