// Opening and closing the three book files of the book directory: book.bin,
// the start book books.bin and the start book against computers bookc.bin.
#include <cstdio>

#include "book/book.h"
#include "core/game.h"
#include "core/records.h"
#include "core/text.h"
#include "driver/game.h"
#include "position/init.h"

namespace {

FILE* OpenBookPathFile(const char* name, const char* mode) {
  char path[kFileNameSize];
  if (!BuildFileName(path, sizeof path, book_path, name)) return nullptr;
  return std::fopen(path, mode);
}

void CloseStream(FILE** file) {
  if (*file) std::fclose(*file);
  *file = nullptr;
}

// book.bin must have been written by version 17 or later: the major version
// stands in the upper half of the file's last word.
bool BookVersionUsable(FILE* book) {
  unsigned char word[4] = {0, 0, 0, 0};
  bool read = std::fseek(book, -4, SEEK_END) == 0 && std::fread(word, 1, 4, book) == 4;
  int major = static_cast<int16_t>(UnpackLittleEndian32(word) >> 16);
  return read && major >= kOldestBookMajorVersion;
}

}  // namespace

int OpenBookFiles(int message_class) {
  books_retired = 0;
  book_file = OpenBookPathFile("book.bin", "rb+");
  if (book_file == nullptr) {
    book_file = OpenBookPathFile("book.bin", "rb");
    if (book_file) {
      PrintMasked(message_class, "unable to open book file [%s/book.bin] for \"write\".\n",
                  book_path);
      PrintMasked(message_class, "learning is disabled\n");
      modes.learning &= ~5;
    } else {
      PrintMasked(message_class, "unable to open book file [%s/book.bin].\n", book_path);
      PrintMasked(message_class, "book is disabled\n");
    }
  }
  books_file = OpenBookPathFile("books.bin", "rb");
  if (books_file == nullptr)
    PrintMasked(message_class, "unable to open book file [%s/books.bin].\n", book_path);
  start_book_file = books_file;
  computer_book_file = OpenBookPathFile("bookc.bin", "rb");
  if (computer_book_file)
    PrintMasked(message_class, "found computer opening book file [%s/bookc.bin].\n", book_path);
  if (book_file && !BookVersionUsable(book_file)) {
    PrintMasked(kAlwaysShown, "\nERROR!  book.bin not made by version 17.0 or later\n");
    CloseStream(&book_file);
    CloseStream(&books_file);
    start_book_file = nullptr;
    books_retired = 1;
  }
  ForgetDamagedBookWarnings();
  return book_file != nullptr;
}

void CloseBookFiles() {
  // A special player's book is closed and the normal one put back first, so
  // that both are closed here.
  RestoreNormalBookFile();
  if (start_book_file != books_file && start_book_file != computer_book_file &&
      start_book_file != book_file)
    CloseStream(&start_book_file);
  start_book_file = nullptr;
  CloseStream(&book_file);
  CloseStream(&books_file);
  CloseStream(&computer_book_file);
}

void ReopenBookFiles() {
  const bool computer = start_book_file != nullptr && start_book_file == computer_book_file;
  CloseBookFiles();
  OpenBookFiles(kGeneralClass);
  // The start book of the game in progress stays the one it had.
  if (computer && computer_book_file) start_book_file = computer_book_file;
}
