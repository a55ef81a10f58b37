// Files connected by unit number, opened by name in the working directory.
// A file is opened without truncation (created empty if missing), for
// reading only when its permissions forbid writing; every record written
// cuts the file behind it, so a written file holds exactly this run's records
// and a file that gets no record keeps its old contents.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Connects a file to unit. IO-09 when it can be neither opened nor created.
// input tells that the run only reads the file: a FIFO is then opened for
// reading only, so that its writer's end is the end of the file.
void open_unit(int unit, const char* name, bool input = false);
// Closes the unit's file, if any.
void close_unit(int unit);
// Closes every open unit (at the end of a run).
void close_all_units();

// Reads the next line. Returns false at end of file (a Ctrl-Z ends the file).
// A read failure ends the run with IO-09.
bool read_line(int unit, std::string& line);

// The line (from 1) on which a Ctrl-Z ended the unit's file, 0 when none
// did. text_after tells whether anything but blanks and line ends follows
// it; only a regular file is searched for that, never a pipe or a device.
long unit_ctrl_z(int unit, bool& text_after);

// The line (from 1) that had not ended after line_reader::longest_line
// characters: read_line gave its first characters, and the file ended
// there. 0 when no line was cut.
long unit_cut_line(int unit);

// The bytes that follow the last line read, at most max of them, when the
// unit's file is a regular file (read on without waiting); nothing for a pipe
// or a device. The file then reads as ended.
std::string unit_rest(int unit, std::size_t max);

// Writes one formatted record plus CR LF. IO-30 when the file was opened for
// reading only, IO-09 when the write fails.
void write_record(int unit, std::string_view record);

// Writes one unformatted record: its length as a 32-bit little-endian value,
// the data, and the length again.
void write_unformatted(int unit, const void* data, uint32_t size);
