// Ostrak: start-up, then the main loop.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "book/settings.h"
#include "core/game.h"
#include "core/records.h"
#include "core/text.h"
#include "driver/commands.h"
#include "driver/game.h"
#include "driver/input.h"
#include "position/position.h"
#include "tablebases/settings.h"

namespace {

// Copies an environment value over a directory setting; a value too long for
// the setting is refused with a message and the setting keeps its value.
void ReadDirectorySetting(const char* name, char* setting, int size) {
  const char* value = std::getenv(name);
  if (value == nullptr) return;
  // A setting of size bytes holds at most size - 1 characters and the terminating null, so a value
  // of exactly size characters is already refused.
  if (std::strlen(value) >= static_cast<size_t>(size)) {
    std::printf("ERROR, %s is longer than %d characters, ignored\n", name, size - 1);
    std::fflush(stdout);
    return;
  }
  CopyText(setting, size, value);
}

// Hands the argument to the command interpreter as if it were an input line, marked with its
// source. Only kNotCommand is reported here; any other result is ignored.
void RunArgument(SearchBlock* root, const char* argument) {
  SetInputLine(argument);
  if (ExecuteCommandFrom(root, kFromArgument) == kNotCommand) {
    std::printf("ERROR \"%s\" is unknown command-line option\n", argument);
    std::fflush(stdout);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // A closed interface shows up as a failed write, not as a signal.
  std::signal(SIGPIPE, SIG_IGN);
  // Every line reaches a pipe at once, also those printed without a flush.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // Must come before the root block is entered in shared->block below.
  shared = static_cast<SharedState*>(AllocatePages(sizeof(SharedState)));

  ReadDirectorySetting("OSTRAK_BOOK_PATH", book_path, sizeof book_path);
  ReadDirectorySetting("OSTRAK_LOG_PATH", log_path, sizeof log_path);
  ReadDirectorySetting("OSTRAK_TB_PATH", tablebase_path, sizeof tablebase_path);
  ReadDirectorySetting("OSTRAK_RC_PATH", rc_path, sizeof rc_path);
  // In the xboard protocol done=0 asks the interface to wait for further features beyond its usual
  // timeout, so it goes out before the slower start-up work.
  if (std::getenv("OSTRAK_XBOARD") || (argc > 1 && std::strcmp(argv[1], "xboard") == 0)) {
    std::printf("feature done=0\n");
    std::fflush(stdout);
  }

  SearchBlock* root = static_cast<SearchBlock*>(AllocatePages(sizeof(SearchBlock)));
  root->in_use = 1;
  root->nprocs = 1;
  root->parent = nullptr;
  shared->block[0] = root;
  SetInputStream(stdin, kFromStandardInput);

  // First pass: arguments containing "path" or "log" take effect before InitializeEngine runs.
  // Those with "path" override the environment values read above and are skipped by the second
  // pass.
  for (int i = 1; i < argc; i++) {
    if (!std::strstr(argv[i], "path") && !std::strstr(argv[i], "log")) continue;
    RunArgument(root, argv[i]);
    RefreshSavedPosition();
  }
  InitializeEngine();
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], "c") == 0 || std::strstr(argv[i], "path")) continue;
    RunArgument(root, argv[i]);
  }
  RefreshSavedPosition();
  modes.game_moves_made = 0;

  char rc_name[kFileNameSize];
  // A name that does not fit and a file that cannot be opened both leave rc null, and start-up
  // goes on without it.
  FILE* rc = BuildFileName(rc_name, sizeof rc_name, rc_path, "ostrak.rc") ? std::fopen(rc_name, "r")
                                                                          : nullptr;
  if (rc) {
    SetInputStream(rc, kFromRcFile);
    while (TakeInputLine(1, input_line) > 0) {
      if (ExecuteCommandFrom(root, input_stream_source) == kNotCommand) {
        std::printf("ERROR \"%s\" is unknown rc-file option\n", input_line);
        std::fflush(stdout);
      }
      // A command in the rc file can itself switch the input back to standard input; going on
      // would take the user's lines as rc options.
      if (input_stream == stdin) break;
    }
    SetInputStream(stdin, kFromStandardInput);
  }

  int cpus = shared->max_threads > 1 ? shared->max_threads.load() : 1;
  PrintMasked(kGeneralClass, "\nOstrak v%s (%d cpus)\n\n", version_text, cpus);
  if (modes.ics_mode) {
    std::printf("*whisper Hello from Ostrak v%s! (%d cpus)\n", version_text, cpus);
    std::fflush(stdout);
  }
  ResetForNewGame(1);

  // Opened only to learn whether it exists in the current directory; the personality command below
  // is given the name and does the loading.
  FILE* personality = std::fopen("ostrak.opf", "r");
  if (personality) {
    std::fclose(personality);
    PrintMasked(kAlwaysShown, "using default personality file \"ostrak.opf\"\n");
    SetInputLine("personality load ostrak.opf");
    ExecuteCommandFrom(root, kFromData);
  }
  RunMainLoop();
}
