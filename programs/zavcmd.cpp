// zavcmd: the console program. Reads command lines at the "ZAV> " prompt,
// or opens a file and decompiles it in batch mode.
#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char **argv) {
  (void)argc;
  (void)argv;
  std::string line;
  for (;;) {
    std::fputs("ZAV> ", stdout);
    std::fflush(stdout);
    int c;
    line.clear();
    while ((c = std::fgetc(stdin)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
    if (c == EOF && line.empty()) break;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == "quit") break;
  }
  return 0;
}
