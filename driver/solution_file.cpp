#include "driver/solution_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <utility>

#include "driver/options.h"

// ASL's headers come last: their lower-case macros clash with the standard ones.
#include "asl.h"
#include "getstub.h"

namespace ostrel {
namespace {

const char kMessage[] = "Exiting Ostrel";

// ASL's write routine reports only a file it cannot open; a write that fails
// later (a full disk, a file size limit) leaves a shorter file behind without
// a word. So the file is checked against what ASL writes for this run: the
// exact size of the binary form, the count of lines of the text form (the
// widths of its numbers vary), which ends with a newline.
struct Shape {
  bool binary = false;
  long size = 0;   // bytes, binary form
  long lines = 0;  // text form
};

long message_lines(const char* message) {
  std::size_t end = std::strlen(message);
  while (end > 0 && message[end - 1] == '\n') --end;
  if (end == 0) return 0;
  long lines = 1;
  for (std::size_t i = 0; i < end; ++i) lines += message[i] == '\n';
  return lines;
}

// Read before the write: ASL changes ampl_options[0] while it writes.
Shape expected_shape(ASL* asl, const char* message, bool with_point) {
  const long options = ampl_options[0];
  const bool tolerance = options != 0 && ampl_options[2] == 3;
  const long values = with_point ? asl->i.n_var0 : 0;
  // A solve code is always set, so ASL always ends with the objno record:
  // with the code when the problem's flags ask for it, else only a nonzero
  // objective number.
  const bool with_code = (asl->i.flags & 1) != 0;
  const bool objno = with_code || obj_no != 0;

  Shape shape;
  shape.binary = (binary_nl & 1) != 0;
  const long int_size = sizeof(fint), real_size = sizeof(real);
  const long length = static_cast<long>(std::strlen(message));
  // Records of a length, the bytes and the length again: "binary", the
  // message, the options (their count, themselves and the four sizes), the
  // dual values (none), the primal values, the objno.
  shape.size = 3 * int_size + 6 + (length != 0 ? length + 2 * int_size : 0) +
               (options != 0 ? (options + 1 + 8) * int_size + 7 + (tolerance ? real_size : 0) : 2 * int_size) +
               2 * int_size + values * real_size + int_size +
               (with_code ? 4 * int_size : objno ? 3 * int_size : 0);
  shape.lines = message_lines(message) + 1 + (options != 0 ? 1 + (options + 1) + 4 + tolerance : 0) +
                values + objno;
  return shape;
}

std::string with_errno(const std::string& what, int error) {
  return error == 0 ? what : what + ": " + std::strerror(error);
}

// Empty when the file at `fd` has the expected shape.
std::string shape_fault(int fd, const Shape& shape) {
  long size = 0, lines = 0;
  char last = '\n';
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0) return with_errno("it cannot be read back", errno);
    if (got == 0) break;
    size += got;
    for (ssize_t i = 0; i < got; ++i) lines += buffer[i] == '\n';
    last = buffer[got - 1];
  }
  const bool whole = shape.binary ? size == shape.size : lines == shape.lines && last == '\n';
  return whole ? std::string() : "it came out incomplete";
}

// Empty when the file reached the disk whole.
std::string write_fault(const std::string& partial, const Shape& shape, int write_error) {
  const int fd = open(partial.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return with_errno("it cannot be read back", errno);
  std::string fault = shape_fault(fd, shape);
  if (!fault.empty()) fault = with_errno(fault, write_error);
  if (fault.empty() && fsync(fd) != 0) fault = with_errno("it cannot be flushed to the disk", errno);
  close(fd);
  return fault;
}

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string file_name_of(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// So that the rename, too, survives a crash of the machine. Not every file
// system can flush a folder; the file itself is on the disk already.
void flush_folder(const std::string& path) {
  const std::string folder = folder_of(path);
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

const char kPartial[] = ".partial-";

std::string partial_name(const std::string& path) { return path + kPartial + std::to_string(getpid()); }

// The process that wrote `entry`, a file name of the form
// <file name>.partial-PID; 0 for any other name.
pid_t writer_of(const std::string& entry, const std::string& file_name) {
  const std::string prefix = file_name + kPartial;
  if (entry.size() <= prefix.size() || entry.compare(0, prefix.size(), prefix) != 0) return 0;
  const char* digits = entry.c_str() + prefix.size();
  char* end = nullptr;
  const long pid = std::strtol(digits, &end, 10);
  const bool whole = *digits >= '0' && *digits <= '9' && *end == '\0';
  return whole && pid > 0 && pid <= INT_MAX ? static_cast<pid_t>(pid) : 0;
}

// A run killed while it wrote leaves its partial file behind. Whose writer no
// longer runs (or has this process's number: this one has written nothing
// yet) is removed; another process's partial file of a live run is its own.
void remove_leftover_partials(const std::string& path) {
  DIR* folder = opendir(folder_of(path).c_str());
  if (folder == nullptr) return;
  const std::string file_name = file_name_of(path);
  for (const dirent* entry = readdir(folder); entry != nullptr; entry = readdir(folder)) {
    const pid_t writer = writer_of(entry->d_name, file_name);
    if (writer == 0) continue;
    if (writer == getpid() || (kill(writer, 0) != 0 && errno == ESRCH)) {
      unlinkat(dirfd(folder), entry->d_name, 0);
    }
  }
  closedir(folder);
}

bool is_regular_file(const std::string& path) {
  struct stat status {};
  return lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Empty when a file can be created beside `path` and renamed onto it: the
// folder takes a new file, and no directory holds the name. A folder that
// does not exist holds no problem file either, which ASL reports in its own
// words.
std::string placement_fault(const std::string& path) {
  struct stat status {};
  if (lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return "it is a directory";
  const std::string probe = partial_name(path);
  const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) return {};
  if (fd < 0) return with_errno("cannot create " + probe, errno);
  close(fd);
  unlink(probe.c_str());
  return {};
}

// An earlier file that stays under the name of a run that writes none would
// pass for that run's result: when it cannot be put aside it is emptied, which
// a reader cannot take for a result, where its permissions allow.
std::string fate_of_earlier(const std::string& path) {
  if (!is_regular_file(path)) return {};
  const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return "The earlier " + path + " can be neither put aside nor emptied: it is not this run's result\n";
  close(fd);
  return "The earlier " + path + ", which cannot be put aside, is emptied: it is not this run's result\n";
}

void report_unwritable(const std::string& path, const std::string& fault) {
  Fprintf(Stderr, "Cannot write the solution file %s: %s\n", path.c_str(), fault.c_str());
}

}  // namespace

SolutionFile::SolutionFile(ASL* asl, Option_Info* info, std::string path)
    : asl_(asl), info_(info), path_(std::move(path)), writes_(amplflag != 0 || (info->wantsol & 1) != 0) {
  if (!writes_) return;
  remove_leftover_partials(path_);
  std::string fault = placement_fault(path_);
  if (fault.empty()) fault = put_earlier_aside();
  if (fault.empty()) return;
  ready_ = false;
  report_unwritable(path_, fault);
  Fprintf(Stderr, "%sThe problem is not solved: its solution would have nowhere to go\n",
          fate_of_earlier(path_).c_str());
}

// Remembers which file went aside, for place().
std::string SolutionFile::put_earlier_aside() {
  struct stat earlier {};
  if (lstat(path_.c_str(), &earlier) != 0 || !S_ISREG(earlier.st_mode)) return {};
  const std::string aside = path_ + ".old";
  if (std::rename(path_.c_str(), aside.c_str()) != 0) {
    return with_errno("cannot put the earlier one aside as " + aside, errno);
  }
  aside_ = aside;
  aside_device_ = earlier.st_dev;
  aside_inode_ = earlier.st_ino;
  return {};
}

void SolutionFile::require(Vouch vouch, void* context, const char* why_not) {
  vouch_ = vouch;
  vouch_context_ = context;
  why_not_ = why_not;
}

bool SolutionFile::write(const double* x, int code, const char* message) {
  ASL* asl = asl_;  // for ASL's macros
  if (vouch_ != nullptr && !vouch_(vouch_context_)) {
    report_unwritable(path_, why_not_);
    return false;
  }
  const char* text = message != nullptr ? message : kMessage;
  solve_result_num = code;
  // ASL's write routines only read the point; their parameters predate const.
  double* point = const_cast<double*>(x);
  if (!writes_) {  // ASL prints the message and writes no file
    write_sol(text, point, nullptr, info_);
    return true;
  }
  const std::string partial = partial_name(path_);
  // Created here, so that a folder that refuses it is reported with its reason.
  const int fd = open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  std::string fault = fd < 0 ? with_errno("cannot create " + partial, errno) : std::string();
  if (fd >= 0) {
    close(fd);
    const Shape shape = expected_shape(asl, text, x != nullptr);
    errno = 0;
    const bool opened = write_solf_ASL(asl, text, point, nullptr, info_, partial.c_str()) == 0;
    fault = opened ? write_fault(partial, shape, errno) : with_errno("cannot open " + partial, errno);
  }
  if (fault.empty()) fault = place(partial);
  if (fault.empty()) return true;
  unlink(partial.c_str());
  report_unwritable(path_, fault);
  return false;
}

// The new file goes in before the earlier one goes, so that one of them is
// under its name at every moment. Once the new one is in place, a run of the
// same stub that starts meanwhile may put it aside under the earlier one's
// name: the file aside is removed only while it is still the one this run
// put there.
std::string SolutionFile::place(const std::string& partial) {
  if (std::rename(partial.c_str(), path_.c_str()) != 0) {
    return with_errno("cannot rename " + partial + " into place", errno);
  }
  flush_folder(path_);
  struct stat aside {};
  if (!aside_.empty() && lstat(aside_.c_str(), &aside) == 0 && aside.st_dev == aside_device_ &&
      aside.st_ino == aside_inode_) {
    unlink(aside_.c_str());
  }
  return {};
}

}  // namespace ostrel
