/*
 * Reads a file of element rows, turns it into ELEMENT.DAT bytes through import_rows and
 * import_file, and writes those bytes to the working directory only once every check has passed.
 * The steps run in a fixed order: read the source whole, parse it, then read any existing
 * ELEMENT.DAT. After that the import leaves the file alone (same bytes), refuses (it differs and
 * replace is off, or it is too large to keep), or saves the old file as ELEMENT.BAK and then
 * writes the new one. The listing and an outcome line are printed last, and import_command takes
 * the directory lock before any of this.
 */
#include "fit/import.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "recio/console.h"
#include "recio/replace_file.h"
#include "recio/stop.h"
#include "recio/sysfile.h"
#include "recio/wholefile.h"

namespace {

constexpr char element_file[] = "ELEMENT.DAT";
constexpr char backup_file[] = "ELEMENT.BAK";
// Nine rows are a few hundred bytes; a file far larger is no table of them,
// and an ELEMENT.DAT far larger is not kept as a copy.
constexpr std::size_t size_limit = 1 << 20;

void note(const std::string& text) { con_note("elemfit: --import: " + text); }

// The folder part of path, with its separator; empty for a bare name.
std::string folder_of(const std::string& path) {
  // Both separators count, and the one found last wins: "data/rows.csv" gives "data/",
  // "a\\b/c.csv" gives "a\\b/", and "rows.csv" gives "".
  const std::size_t s = path.find_last_of("/\\");
  return s == std::string::npos ? std::string() : path.substr(0, s + 1);
}

// Returns an empty string on success. When fwrite writes fewer bytes than asked, it returns the
// strerror text, which replace_file passes back.
std::string write_bytes(const char* name, const std::string& bytes) {
  return replace_file(name, [&](FILE* fp) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), fp) != bytes.size())
      return std::string(std::strerror(errno));
    return std::string();
  });
}

std::string elements(std::size_t n) {
  return std::to_string(n) + (n == 1 ? " element" : " elements");
}

}  // namespace

int import_rows_file(const std::string& path, bool replace,
                     const resonance_reader& sweep) {
  std::string text, why;
  switch (read_whole_file(path.c_str(), size_limit, text, why)) {
    case whole_file::missing:
      note(path + ": no such file");
      return exit_fatal;
    case whole_file::failed:
      note(path + ": " + why);
      return exit_fatal;
    case whole_file::read:
      break;
  }
  // A text over the limit is refused with exit_refused, not exit_fatal, because the file could be
  // read; it just cannot be a table.
  if (text.size() > size_limit) {
    note(path +
         ": more than 1 MiB; a table of nine elements is a few "
         "hundred bytes");
    return exit_refused;
  }
  import_table table;
  why = import_rows(text, folder_of(path), sweep, table);
  if (!why.empty()) {
    note(path + " " + why + "; nothing written");
    return exit_refused;
  }
  const std::string bytes = import_file(table);

  std::string old;
  // A missing ELEMENT.DAT is no error: keep stays false, so only ELEMENT.DAT is written and no
  // ELEMENT.BAK is made.
  const whole_file was = read_whole_file(element_file, size_limit, old, why);
  if (was == whole_file::failed) {
    note(std::string(element_file) + ": " + why + "; nothing written");
    return exit_fatal;
  }
  std::string done;
  // Whole bytes are compared, so an identical table is reported as done without writing anything,
  // even when replace is off.
  if (was == whole_file::read && old == bytes) {
    done = std::string(element_file) + " already holds this table (" +
           elements(table.rows.size()) + "); left as it is";
  } else {
    const bool keep = was == whole_file::read;
    if (keep && !replace) {
      note(std::string(element_file) +
           " is there and holds another table; nothing written (--replace "
           "replaces it and keeps it as " +
           backup_file + ")");
      return exit_refused;
    }
    // The old file is written back out as ELEMENT.BAK, so it must fit the same limit as any file
    // this import reads.
    if (keep && old.size() > size_limit) {
      note(std::string(element_file) +
           " holds more than 1 MiB, too much to "
           "keep as " +
           backup_file + "; nothing written");
      return exit_refused;
    }
    // Both names are checked before either is written, so that a refusal
    // leaves both as they were.
    for (const char* name : {element_file, backup_file}) {
      // The pointer comparison holds because name runs over the same two arrays. ELEMENT.BAK is
      // only checked when there is an old file to keep.
      if (name == backup_file && !keep) continue;
      why = replace_refusal(name);
      if (!why.empty()) {
        note(std::string(name) + ": " + why + "; nothing written");
        return exit_fatal;
      }
    }
    // The backup is written first. If that fails, ELEMENT.DAT has not been touched; if the later
    // write fails, the old table is still in ELEMENT.DAT and also in ELEMENT.BAK.
    if (keep) {
      why = write_bytes(backup_file, old);
      if (!why.empty()) {
        note(std::string(backup_file) + " not saved: " + why +
             "; nothing written");
        return exit_fatal;
      }
    }
    why = write_bytes(element_file, bytes);
    if (!why.empty()) {
      note(std::string(element_file) + " not saved: " + why +
           (keep ? std::string("; it holds the old table still") : ""));
      return exit_fatal;
    }
    done = std::string(element_file) +
           " written: " + elements(table.rows.size()) +
           (keep ? std::string("; the old one kept as ") + backup_file : "");
  }
  // Printing comes after the files are written, so an output failure gives exit_fatal even though
  // ELEMENT.DAT already holds the new table.
  const std::string failed =
      con_write_text(import_listing(table) + done + "\n");
  if (!failed.empty()) {
    note("standard output: " + failed);
    return exit_fatal;
  }
  return exit_done;
}

int import_command(const std::string& path, bool replace,
                   const resonance_reader& sweep) {
  // One run per directory: a run reads ELEMENT.DAT while it fits.
  if (sys_lock_directory() == sys_dir_lock::busy) {
    con_note("elemfit: another elemfit run is working in this directory");
    return exit_fatal;
  }
  return import_rows_file(path, replace, sweep);
}
