// The console: standard output, written record by record, and the keyboard,
// read a line at a time through the program's own buffer.
#pragma once

#include <functional>
#include <string>
#include <string_view>

// Writes one record followed by CR LF at once, waiting while a non-blocking
// standard output is full. When standard output fails (or was closed), the
// reason goes to standard error and the run ends with exit_fatal: no
// diagnostic can be shown on the console any more.
void con_write(std::string_view record);

class free_record;
// Writes every record of a free-form record.
void con_write(const free_record& rec);

// Reads one keyboard line. Returns false at the end of input: the end of the
// stream, or a line that contains Ctrl-Z.
bool con_read_line(std::string& line);

// The Enter wait: reads one line under (F1.1) and throws the value away. An
// empty line or one starting with a blank or a digit goes on; any other
// first character ends the run with IO-07, the end of input with IO-09.
void con_wait();

// Applies the Enter wait's rule to a line that came from elsewhere (the
// chart's window hands in an empty line).
void con_wait_answer(std::string_view line);

// True when the keyboard buffer already holds a whole line or the end of
// input, so a read will not block.
bool con_input_ready();
// Reads once from the keyboard into the buffer (blocks until data arrives).
void con_input_fill();

// True when a person is at the console: the keyboard and standard error are
// both terminals (and the keyboard is not fed by a test).
bool con_interactive();

// Writes one note, text and LF, on standard error (never a record of the
// run), waiting while a non-blocking stream is full as standard output does.
// A note that cannot be written is lost without a word: there is nowhere
// left to say so.
void con_note(std::string_view text);

// Writes text as it stands, without CR LF (the help and the version, which
// are no records), waiting where the stream is non-blocking. Returns an
// empty string, or why the text could not be written.
std::string con_write_text(std::string_view text);

// Waits until the keyboard holds a whole line or the end of input, or until
// answered() says that the wait was answered elsewhere (the chart's window).
// answered() is called whenever the wait wakes, at least every 20 ms.
// Returns true when answered() ended the wait, false when the keyboard is
// ready or cannot be watched; a keyboard read then follows.
bool con_wait_or(bool (*answered)());

// Tests redirect the console. An empty function restores standard output.
void con_set_output(std::function<void(std::string_view)> sink);
// Tests feed the keyboard from a string; the default reads standard input.
void con_set_input(std::string text);
void con_reset_input();
