// The browser's side of plot/pngfile.h. The build has no PNG encoder (no
// libpng, no zlib); the page has one in its canvas. So the checked raster
// is handed to the page as it is, its colour indices and its palette, at
// the moment the file would be written, and the page encodes FIT.PNG from
// them. No file is left in the module's file system under the picture's
// name.
//
// The page receives them through the module's onPicture function, called
// with one object: {name, width, height, depth, pixels, palette}, pixels a
// Uint8Array of width * height colour indices, row by row from the top,
// palette a Uint8Array of red, green, blue for each colour. Both are copies,
// made only when the module's pictureWanted is not false; otherwise both
// are null (a run whose FIT.PNG is not asked for leaves the raster here).
#include "plot/pngencode.h"

#include "recio/replace_file.h"

#include <emscripten.h>

// Returns whether the page took the picture. The body is JavaScript, which
// clang-format would edit as C++ ("!= =" breaks the module's link).
// clang-format off
EM_JS(int, hand_picture_to_page,
      (const char* name, const uint8_t* pixels, int width, int height,
       const uint8_t* palette, int colours, int depth),
      {
        if (typeof Module['onPicture'] !== 'function') return 0;
        var copy = Module['pictureWanted'] !== false;
        Module['onPicture']({
          name: UTF8ToString(name),
          width: width,
          height: height,
          depth: depth,
          pixels: copy ? HEAPU8.slice(pixels, pixels + width * height) : null,
          palette: copy ? HEAPU8.slice(palette, palette + 3 * colours) : null
        });
        return 1;
      });
// clang-format on

std::string png_encode_file(const char* name, const uint8_t* pixels, int width,
                            int height, const uint8_t (*palette)[3],
                            int colours, int depth, const uint8_t*) {
  // The same refusals as everywhere: a picture that could not be replaced
  // there is not handed out here either.
  std::string why = replace_refusal(name);
  if (!why.empty()) return why;
  if (!hand_picture_to_page(name, pixels, width, height, &palette[0][0],
                            colours, depth)) {
    return "the page takes no picture";
  }
  return {};
}
