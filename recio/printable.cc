/*
 * Copies the text, turning each byte outside space to tilde into '?'.
 */
#include "recio/printable.h"

std::string printable_text(std::string_view text) {
  std::string s(text);
  for (char& c : s) {
    if (c < ' ' || c > '~') c = '?';
  }
  return s;
}
